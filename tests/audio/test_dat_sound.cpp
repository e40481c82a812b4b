// Sound data: the cooked form gives one mono 16-bit buffer, the XML form only its import name
// and rate; a size beyond the file is refused; Unload and Reload give a new buffer of the same
// samples; cooking writes the cooked form again, and never an empty one.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/qv_dat_sound.h"
#include "audio_fixture.h"
#include "data/qv_data.h"
#include "file_text.h"

namespace {

using audio_test::AudioTest;
using audio_test::CookedSound;

class DatSound : public AudioTest {
protected:
    // Loads by name from the folder PutSound fills, so the file has to be written first. The
    // result is used unchecked: refused files still give an object, only one without a buffer.
    qv_dat_sound* Sound(char const* name) { return qv::data.Sounds().Load(qv_string(name)); }

    static ALint BufferValue(ALuint buffer, ALenum what) {
        // No expected value is -1, so a query that OpenAL rejects, leaving this untouched, fails
        // the comparison.
        ALint value = -1;
        alGetBufferi(buffer, what, &value);
        return value;
    }
};

TEST_F(DatSound, TheCookedFormGivesOneBufferOfItsSamples) {
    PutSound("second", CookedSound(22050, std::vector<short>(22050, 1000)));
    qv_dat_sound* sound = Sound("second");
    ASSERT_NE(sound->Buffer(), 0u);
    EXPECT_EQ(sound->Rate(), 22050);
    EXPECT_EQ(BufferValue(sound->Buffer(), AL_FREQUENCY), 22050);
    // Bytes, not samples: 22050 samples of 2 bytes each.
    EXPECT_EQ(BufferValue(sound->Buffer(), AL_SIZE), 44100);
    EXPECT_EQ(BufferValue(sound->Buffer(), AL_CHANNELS), 1);
    EXPECT_EQ(BufferValue(sound->Buffer(), AL_BITS), 16);
    EXPECT_EQ(sound->Samples().GetSize(), 44100u);
    EXPECT_EQ(sound->CookedBuffer(), nullptr);
    // Also covers the four queries above, since OpenAL keeps an error until it is fetched.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(DatSound, TheXmlFormNamesItsImportAndGivesNoBuffer) {
    PutSound("beep", "<?xml version=\"1.0\"?>\n<sound import=\"beep.aif\" quality=\"2\"/>\n");
    PutSound("plain", "<sound import=\"plain.aif\"/>");
    qv_dat_sound* beep = Sound("beep");
    // The rate comes from the quality attribute: 2 gives 22050 here, and "plain", which has none,
    // reads 0.
    EXPECT_EQ(beep->Rate(), 22050);
    EXPECT_STREQ((char const*)beep->Import(), "beep.aif");
    EXPECT_EQ(beep->Buffer(), 0u);
    EXPECT_EQ(Sound("plain")->Rate(), 0);
    PutSound("broken", "<sound import=");
    m_log.Clear();
    EXPECT_EQ(Sound("broken")->Reload(), 0);
    EXPECT_NE(m_log.Text(), "");
}

TEST_F(DatSound, ACookedSizeBeyondTheFileIsRefused) {
    std::string cut = CookedSound(22050, std::vector<short>(100, 7));
    // The header still declares 200 bytes for 100 samples, but only 199 follow.
    cut.resize(cut.size() - 1);
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"cut", cut},
        {"no size", std::string("QV\x22\x56\0\0", 6)},
        {"huge size", std::string("QV\x22\x56\0\0\xff\xff\xff\xff"
                                  "abcd",
                                  14)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PutSound(c.name, c.bytes);
        m_log.Clear();
        qv_dat_sound* sound = Sound(c.name);
        EXPECT_EQ(sound->Buffer(), 0u);
        // Compared before the Reload below, so the single message belongs to the first load alone.
        EXPECT_EQ(
            m_log.Messages(),
            std::vector<std::string>{"sound data of " + std::string(c.name) + " is cut short\n"});
        EXPECT_EQ(sound->Reload(), 0);
    }
    // An odd byte count plays its whole samples.
    std::string odd = CookedSound(11025, std::vector<short>(3, 9)) + "x";
    // Byte 6 is the low byte of the data size. Three samples make 6 bytes; with the extra "x" the
    // size of 7 is true to the file, and the buffer gets 7 / 2 = 3 whole samples, 6 bytes.
    odd[6] = 7;
    PutSound("odd", odd);
    EXPECT_EQ(BufferValue(Sound("odd")->Buffer(), AL_SIZE), 6);
}

TEST_F(DatSound, UnloadAndReloadGiveANewBufferOfTheSameSamples) {
    PutSound("tick", CookedSound(44100, std::vector<short>(441, -5)));
    PutSound("tock", CookedSound(44100, std::vector<short>(882, 5)));
    qv_dat_sound* tick = Sound("tick");
    qv_dat_sound* tock = Sound("tock");
    ALuint const old = tick->Buffer();
    // Both are unloaded before either returns, and tock reloads first. OpenAL may hand out a freed
    // name again, so tick reloading straight away could get its old name and fail the comparison
    // with old.
    tick->Unload();
    tock->Unload();
    EXPECT_EQ(tick->Buffer(), 0u);
    EXPECT_EQ(alIsBuffer(old), AL_FALSE);
    ASSERT_EQ(tock->Reload(), 1);
    ASSERT_EQ(tick->Reload(), 1);
    EXPECT_NE(tick->Buffer(), 0u);
    EXPECT_NE(tick->Buffer(), old);
    // 441 samples of 2 bytes; tock's 882 samples give 1764, so swapped data would show.
    EXPECT_EQ(BufferValue(tick->Buffer(), AL_SIZE), 882);
    EXPECT_EQ(BufferValue(tock->Buffer(), AL_SIZE), 1764);
}

TEST_F(DatSound, CookingWritesTheCookedFormAndNeverAnEmptyOne) {
    // Cooked files go to a folder of their own, so the comparison below reads what Cook wrote and
    // not the file PutSound left.
    std::string const cooks = m_root + "cooked/";
    qv::data.Sounds().CookPath(qv_string(cooks.c_str()));
    std::string const click = CookedSound(22050, {1, -2, 3, -4});
    PutSound("click", click);
    m_log.Clear();
    qv::data.Sounds().Cook(qv_string("click"));
    EXPECT_EQ(m_log.Messages(), std::vector<std::string>{"Cooking Sound " + cooks + "click\n"});
    // Byte for byte the input, header included: cooking a cooked sound changes nothing.
    EXPECT_EQ(qv_test::ReadFile(cooks + "click"), click);
    // An XML form holds no samples: the cook is logged, and logged again, with nothing written.
    PutSound("beep", "<sound import=\"beep.aif\" quality=\"1\"/>");
    // The second round shows that a cook without output leaves nothing behind that would silence
    // the next one.
    for (int round = 0; round < 2; ++round) {
        m_log.Clear();
        qv::data.Sounds().Cook(qv_string("beep"));
        EXPECT_EQ(m_log.Messages(), std::vector<std::string>{"Cooking Sound " + cooks + "beep\n"});
        EXPECT_FALSE(std::filesystem::exists(cooks + "beep"));
    }
}

}  // namespace
