// The audio in scripts: the project's audio with its listener, the music stream with its track,
// settings and methods, the analyser's settings and readouts, the input switch, an entity's
// sound sources made by name in their list, and the music and sound data files.

#include "bind_fixture.h"

#include <filesystem>

#include "../audio/audio_fixture.h"
#include "audio/qv_audio.h"
#include "core/qv_project.h"
#include "data/qv_data.h"
#include "file_text.h"

namespace {

using bind_test::BindTest;

// Scripts run with the scene as `this`, so `this.Project.Audio` in a script and Audio() in C++
// reach the same object. The tests lean on that: they write through the script and read back
// through the C++ getters, or set up a state and read it through script globals. Only names a
// script declares `global` can be read afterwards; plain ones such as `m` or `f` are local to that
// run.
class AudioBind : public BindTest {
protected:
    void SetUp() override {
        // The base set-up runs first because it prepares m_root and the project; the directories
        // then stand ready before a test writes a track or a sound into them.
        BindTest::SetUp();
        for (char const* kind : {"musics", "sounds"})
            std::filesystem::create_directories(m_root + "data/" + kind);
    }
    void TearDown() override {
        BindTest::TearDown();
        // qv::data is not a member of the fixture, so the music and sound entries a test loaded do
        // not go away with it. Without the purge the next test in the process could meet entries
        // whose files belong to this test's directory.
        qv::data.Musics().Purge();
        qv::data.Sounds().Purge();
    }
    qv_audio& Audio() { return m_project->Audio(); }
    // The int in a global, or -1 when it holds another kind.
    int IntOf(char const* name) { return Global(name).IsInt() ? Global(name).GetIntSafe() : -1; }

    // Each write of the value to the property logs exactly the message ("" for none).
    void ExpectWrites(std::string const& target,
                      std::vector<std::pair<std::string, std::string>> const& writes) {
        // The writes run in order on the same object and accepted values stay, so a getter checked
        // afterwards sees the last accepted one. For Volume, 1 then 0.5 then "x" leaves 0.5, which
        // shows that a refused write changes nothing.
        for (auto const& w : writes) {
            SCOPED_TRACE(target + " = " + w.first);
            // A refused write must only log: Script returns true only if the line after the
            // assignment ran, so an exception fails here. A failed ASSERT leaves this helper only,
            // and the calling test goes on.
            ASSERT_TRUE(Script(target + " = " + w.first + ";")) << Log();
            // Script clears the log before each run, so this compares the messages of one write
            // alone, and an additional line fails as much as a missing one.
            EXPECT_EQ(w.second, Log());
        }
    }
};

TEST_F(AudioBind, PartsReadAsTheirOneUserObject) {
    struct Case {
        char const* expression;
        char const* type;
    } const cases[] = {
        {"this.Project.Audio.Music", "qv_aud_stream"},
        {"this.Project.Audio.Input", "qv_aud_input"},
        {"this.Project.Audio.Music.FFT", "qv_aud_fft"},
        {"this.Project.Audio.Input.FFT", "qv_aud_fft"},
        {"this.Project.Audio.Music.File", "qv_dat_music"},
        {"this.Entities.hero.Audio.Sources", "qv_list"},
    };
    // Each expression is evaluated twice within one script and the two results are compared, so a
    // property that handed out a new object at each read would fail. The analyser's Color, tested
    // further down, is the opposite case.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.expression);
        std::string e = c.expression;
        ASSERT_TRUE(
            Script("global type = typeName(" + e + "); global same = " + e + " == " + e + ";"))
            << Log();
        EXPECT_STREQ(c.type, Global("type").GetCStringSafe(""));
        EXPECT_EQ(1, Global("same").GetIntSafe());
    }
    // Both analysers have the type name qv_aud_fft, so the table above would pass even if music
    // and input shared one. This comparison tells them apart.
    ASSERT_TRUE(Script("a = this.Project.Audio; global two = a.Music.FFT != a.Input.FFT;"));
    EXPECT_EQ(1, Global("two").GetIntSafe());
    // Music.File is left out here because it can be set: a file name string selects the track.
    for (char const* w : {"this.Project.Audio.Music = 1;", "this.Project.Audio.Input = 1;",
                          "this.Project.Audio.Music.FFT = 1;", "this.Project.Audio.Input.FFT = 1;",
                          "this.Entities.hero.Audio.Sources = 1;"}) {
        SCOPED_TRACE(w);
        ASSERT_TRUE(Script(w));
        EXPECT_EQ("Property not settable\n", Log());
    }
}

TEST_F(AudioBind, TheListenerTakesOnlyAnEntity) {
    ASSERT_TRUE(Script("global l = this.Project.Audio.Listener;"));
    EXPECT_TRUE(Global("l").IsNull());
    ASSERT_TRUE(
        Script("this.Project.Audio.Listener = this.Entities.hero;"
               "global l = this.Project.Audio.Listener;"));
    EXPECT_EQ(m_entity->User(), Global("l").GetUserObjectSafe());
    EXPECT_EQ(Audio().Listener(), m_entity);
    // Null is refused like the others, so a script cannot clear the listener this way; `this` is
    // the scene, a user object of the wrong type. The space before the line end belongs to the
    // message: a sound source's message carries its name in that place.
    ExpectWrites("this.Project.Audio.Listener",
                 {{"null", "Bad parameter for Listener on qv_audio \n"},
                  {"this", "Bad parameter for Listener on qv_audio \n"},
                  {"1", "Bad parameter for Listener on qv_audio \n"}});
    EXPECT_EQ(Audio().Listener(), m_entity);
}

TEST_F(AudioBind, TheStreamsTrackSettingsAndMethods) {
    // With no track chosen, File still reads as an object, with zeros and empty strings, so
    // scripts can read its properties without a null check.
    ASSERT_TRUE(
        Script("f = this.Project.Audio.Music.File; global size = f.Size; global d = f.Duration;"
               "global v = f.Valid; global texts = f.Author + f.Album + f.Title + f.Length;"
               "global kinds = typeName(f.Author) + typeName(f.Length);"));
    EXPECT_EQ(0, IntOf("size"));
    EXPECT_EQ(0, IntOf("d"));
    EXPECT_EQ(0, IntOf("v"));
    // The fallback "?" differs from the expected text, so a global that is not a string cannot
    // pass as an empty one. IntOf does the same for numbers with its -1.
    EXPECT_STREQ("", Global("texts").GetCStringSafe("?"));
    EXPECT_STREQ("stringstring", Global("kinds").GetCStringSafe(""));

    ASSERT_TRUE(
        Script("m = this.Project.Audio.Music; global loop = m.Loop; global volume = m.Volume;"
               "global pitch = m.Pitch; global length = m.BufferLength; global time = m.Time;"
               "global timef = m.TimeF; global left = m.RemainingTime;"));
    EXPECT_EQ(0, IntOf("loop"));
    EXPECT_FLOAT_EQ(1, Global("volume").GetFloatSafe());
    EXPECT_FLOAT_EQ(1, Global("pitch").GetFloatSafe());
    EXPECT_FLOAT_EQ(4, Global("length").GetFloatSafe());
    EXPECT_STREQ("00:00", Global("time").GetCStringSafe(""));
    // Only the kind is checked, not the value.
    EXPECT_TRUE(Global("timef").IsFloat());
    EXPECT_STREQ("00:00", Global("left").GetCStringSafe(""));

    std::string const bad = "Bad parameter for ";
    // Loop takes an int but not a float, even one of equal value: 1.0 is refused and the 1 stays.
    ExpectWrites("this.Project.Audio.Music.Loop",
                 {{"1", ""}, {"1.0", bad + "Loop on qv_aud_stream \n"}});
    EXPECT_EQ(Audio().Stream().Loop(), 1);
    // Null counts as 0 for Loop, while Pitch below refuses it.
    ExpectWrites("this.Project.Audio.Music.Loop", {{"null", ""}});
    EXPECT_EQ(Audio().Stream().Loop(), 0);
    ExpectWrites("this.Project.Audio.Music.Volume",
                 {{"1", ""}, {"0.5", ""}, {"\"x\"", bad + "Volume on qv_aud_stream \n"}});
    EXPECT_FLOAT_EQ(Audio().Stream().Volume(), 0.5f);
    ExpectWrites("this.Project.Audio.Music.Pitch",
                 {{"2", ""}, {"null", bad + "Pitch on qv_aud_stream \n"}});
    EXPECT_FLOAT_EQ(Audio().Stream().Pitch(), 2);
    ExpectWrites("this.Project.Audio.Music.BufferLength",
                 {{"3", ""}, {"{}", bad + "BufferLength on qv_aud_stream \n"}});
    EXPECT_FLOAT_EQ(Audio().Stream().BufferLength(), 3);
    ExpectWrites("this.Project.Audio.Music.File", {{"5", bad + "File on qv_aud_stream \n"}});
    for (char const* key : {"Time", "TimeF", "RemainingTime"})
        ExpectWrites(std::string("this.Project.Audio.Music.") + key,
                     {{"1", "Property not settable\n"}});

    // Methods: without a track Play says so; Pause and Stop are quiet; extra parameters ignored.
    ASSERT_TRUE(Script("m = this.Project.Audio.Music; m.Play(1, 2); m.Pause(); m.Stop(3);"));
    // The one line comes from Play; an exact match also proves that Pause and Stop logged nothing.
    EXPECT_EQ("Error starting playback...\n", Log());

    qv_test::WriteFile(m_root + "data/musics/song.wav",
                       audio_test::Wave(2, 44100, 16, std::string(16384 * 2, '\x02')));
    ASSERT_TRUE(
        Script("m = this.Project.Audio.Music; m.File = \"song.wav\"; m.Play();"
               "global name = m.File.Name; global size = m.File.Size;"));
    EXPECT_STREQ("song.wav", Global("name").GetCStringSafe(""));
    // The size is that of the whole file: 44 bytes of header plus 32768 of samples, 32812 in all.
    EXPECT_EQ(44 + 16384 * 2, Global("size").GetIntSafe());
    EXPECT_EQ(Audio().Stream().BackEnd().Playing(), 1);
}

TEST_F(AudioBind, TheAnalysersSettingsAndReadouts) {
    ASSERT_TRUE(Script(
        "f = this.Project.Audio.Music.FFT; global active = f.Active; global bps = f.BeatPerSecond;"
        "global time = f.BeatTime; global speed = f.OverallSpeed; global accel = "
        "f.AccelerationFactor;"
        "global beat = f.NewBit; global kinds = typeName(f.Bit1) + typeName(f.Bit2) + "
        "typeName(f.Bit3)"
        " + typeName(f.BeatIntensity) + typeName(f.NextBeatIntensity) + typeName(f.BeatSpeed) + "
        "typeName(f.Loud);"
        "global loud = f.Loud; global c1 = f.Color; global c2 = f.Color;"));
    EXPECT_EQ(0, IntOf("active"));
    EXPECT_FLOAT_EQ(8, Global("bps").GetFloatSafe());
    EXPECT_FLOAT_EQ(2, Global("time").GetFloatSafe());
    EXPECT_FLOAT_EQ(10, Global("speed").GetFloatSafe());
    EXPECT_FLOAT_EQ(1, Global("accel").GetFloatSafe());
    EXPECT_TRUE(Global("beat").IsInt());
    // Seven readouts were joined in the script, so seven times "float" is expected; a single one
    // of another kind breaks the match.
    EXPECT_STREQ("floatfloatfloatfloatfloatfloatfloat", Global("kinds").GetCStringSafe(""));
    EXPECT_FLOAT_EQ(0, Global("loud").GetFloatSafe());
    // Each Color read is a new vector.
    qv_vector* c1 = Vector("c1");
    qv_vector* c2 = Vector("c2");
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    // The objects must differ while the components compared below agree, so a script may keep or
    // change one without touching the next read.
    EXPECT_NE(c1, c2);
    EXPECT_EQ(c1->x(), c2->x());
    EXPECT_EQ(c1->w(), c2->w());

    std::string const bad = "Bad parameter for ";
    std::string const fft = "this.Project.Audio.Music.FFT.";
    ExpectWrites(fft + "Active", {{"1", ""}, {"0.5", bad + "Active on qv_aud_fft \n"}});
    EXPECT_EQ(Audio().Stream().FFT().Active(), 1);
    // A string holding a number is not converted: "4" is refused although 4 is taken.
    ExpectWrites(fft + "BeatPerSecond",
                 {{"4", ""}, {"\"4\"", bad + "BeatPerSecond on qv_aud_fft \n"}});
    ExpectWrites(fft + "BeatTime", {{"1.5", ""}, {"null", bad + "BeatTime on qv_aud_fft \n"}});
    ExpectWrites(fft + "OverallSpeed", {{"12", ""}, {"{}", bad + "OverallSpeed on qv_aud_fft \n"}});
    ExpectWrites(fft + "AccelerationFactor",
                 {{"3", ""}, {"this", bad + "AccelerationFactor on qv_aud_fft \n"}});
    // BeatPerSecond, OverallSpeed and AccelerationFactor are plain fields in C++, while Active and
    // BeatTime are read through methods.
    EXPECT_FLOAT_EQ(Audio().Stream().FFT().BeatPerSecond, 4);
    EXPECT_FLOAT_EQ(Audio().Stream().FFT().BeatTime(), 1.5f);
    EXPECT_FLOAT_EQ(Audio().Stream().FFT().OverallSpeed, 12);
    EXPECT_FLOAT_EQ(Audio().Stream().FFT().AccelerationFactor, 3);
    for (char const* key : {"NewBit", "Bit1", "Bit2", "Bit3", "BeatIntensity", "NextBeatIntensity",
                            "BeatSpeed", "Color", "Loud"})
        ExpectWrites(fft + key, {{"1", "Property not settable\n"}});
}

TEST_F(AudioBind, TheInputSwitchsMute) {
    ASSERT_TRUE(
        Script("i = this.Project.Audio.Input; global before = i.Mute; i.Mute = 1; global after = "
               "i.Mute;"));
    EXPECT_EQ(0, IntOf("before"));
    EXPECT_EQ(1, Global("after").GetIntSafe());
    // The int is kept as given, so -1 reads back as -1 and not as 1.
    ExpectWrites("this.Project.Audio.Input.Mute",
                 {{"-1", ""}, {"1.0", "Bad parameter for Mute on qv_aud_input \n"}});
    EXPECT_EQ(Audio().Input().Mute(), -1);
}

TEST_F(AudioBind, SourcesAreMadeByNameAndPlayTheirSound) {
    // The sound is on disk before a script names it, since the Play check below needs something to
    // play.
    qv_test::WriteFile(m_root + "data/sounds/beep",
                       audio_test::CookedSound(22050, std::vector<short>(100, 5)));
    ASSERT_TRUE(
        Script("s = this.Entities.hero.Audio.Sources.Create(\"horn\"); global type = typeName(s);"
               "global sound = s.Sound; global play = s.Play; global gain = s.Gain; global pitch = "
               "s.Pitch;"
               "global same = this.Entities.hero.Audio.Sources.horn == s;"));
    EXPECT_STREQ("qv_ent_aud_source", Global("type").GetCStringSafe(""));
    // A source without a sound reads as an empty string, not as null, so the kind is checked apart
    // from the text.
    EXPECT_TRUE(Global("sound").IsString());
    EXPECT_STREQ("", Global("sound").GetCStringSafe("?"));
    EXPECT_EQ(0, IntOf("play"));
    EXPECT_FLOAT_EQ(1, Global("gain").GetFloatSafe());
    EXPECT_FLOAT_EQ(1, Global("pitch").GetFloatSafe());
    EXPECT_EQ(1, Global("same").GetIntSafe());

    qv_ent_aud_source* horn = m_entity->Audio().Sources().Get(qv_string("horn"));
    ASSERT_NE(horn, nullptr);
    std::string const bad = "Bad parameter for ";
    std::string const source = "this.Entities.hero.Audio.Sources.horn.";
    ExpectWrites(source + "Sound",
                 {{"\"beep\"", ""}, {"3", bad + "Sound on qv_ent_aud_source horn\n"}});
    EXPECT_STREQ("beep", (char const*)horn->Sound());
    // Play is an int property on a source, whereas the music stream has a method of that name.
    ExpectWrites(source + "Play", {{"1", ""}, {"1.0", bad + "Play on qv_ent_aud_source horn\n"}});
    EXPECT_EQ(horn->Play(), 1);
    ExpectWrites(source + "Loop", {{"1", ""}, {"1.0", bad + "Loop on qv_ent_aud_source horn\n"}});
    EXPECT_EQ(horn->Loop(), 1);
    ExpectWrites(source + "Loop", {{"null", ""}});
    EXPECT_EQ(horn->Loop(), 0);
    ExpectWrites(source + "Gain", {{"2", ""}, {"\"2\"", bad + "Gain on qv_ent_aud_source horn\n"}});
    ExpectWrites(source + "Pitch",
                 {{"0.5", ""}, {"null", bad + "Pitch on qv_ent_aud_source horn\n"}});
    EXPECT_FLOAT_EQ(horn->Gain(), 2);
    EXPECT_FLOAT_EQ(horn->Pitch(), 0.5f);
    // Play was set to 1 above and no script resets it; taking the sound away is what brings it
    // back to 0.
    ASSERT_TRUE(Script(source + "Sound = \"\"; global sound = " + source + "Sound;"));
    EXPECT_STREQ("", Global("sound").GetCStringSafe("?"));
    EXPECT_EQ(horn->Play(), 0);

    // Deleting by name marks it; the list lets it go after its next update.
    ASSERT_TRUE(Script("this.Entities.hero.Audio.Sources.Delete(\"horn\");"));
    // The pointer horn must not be used after this frame, as the list has let the source go.
    Frame();
    EXPECT_EQ(m_entity->Audio().Sources().Count(), 0u);
}

TEST_F(AudioBind, MusicAndSoundFilesRenameOnDisk) {
    qv_test::WriteFile(m_root + "data/musics/a.wav", audio_test::Wave(1, 8000, 8, "abc"));
    qv_test::WriteFile(m_root + "data/sounds/s1", audio_test::CookedSound(11025, {1, 2}));
    ASSERT_TRUE(Script(
        "m = Data.Musics[\"a.wav\"]; global t1 = typeName(m); global size = m.Size; m.Name = "
        "\"b.wav\";"
        "s = Data.Sounds[\"s1\"]; global t2 = typeName(s); s.Name = \"s2\"; global n = s.Name;"))
        << Log();
    EXPECT_STREQ("qv_dat_music", Global("t1").GetCStringSafe(""));
    EXPECT_STREQ("qv_dat_sound", Global("t2").GetCStringSafe(""));
    // The header's 44 bytes and the three of "abc" make 47.
    EXPECT_EQ(47, Global("size").GetIntSafe());
    EXPECT_STREQ("s2", Global("n").GetCStringSafe(""));
    EXPECT_TRUE(std::filesystem::exists(m_root + "data/musics/b.wav"));
    EXPECT_TRUE(std::filesystem::exists(m_root + "data/sounds/s2"));
    // The file is looked up by its new name, so this also shows that the list finds it under that
    // name after the rename.
    for (char const* key : {"Author", "Album", "Title", "Length", "Duration", "Valid", "Size"})
        ExpectWrites(std::string("Data.Musics[\"b.wav\"].") + key,
                     {{"1", "Property not settable\n"}});
}

}  // namespace
