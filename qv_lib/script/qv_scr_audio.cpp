// Script types of the audio: the project's audio with its music stream, beat analyser and
// audio-input switch, an entity's audio component with its sound sources, and the music and
// sound data files. Every object read here is the engine object's one user object, except the
// analyser's Color, a new vector each time. Only the stream has methods.
#include "script/qv_scr_types.h"

#include "audio/qv_audio.h"
#include "audio/qv_dat_music.h"
#include "audio/qv_dat_sound.h"
#include "core/qv_entity.h"

// ---- qv_audio ----

int type_qv_audio::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_audio", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

// The test for an object has to come before As, whose pointer is used without another check. The
// keys are hashes computed at compile time, so two names with the same hash in one switch would
// not compile.
void type_qv_audio::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_audio* audio = read.As<qv_audio>();
    switch (read.Key()) {
    case qv::KeyHash("Music"): return read.Object(&audio->Stream());
    case qv::KeyHash("Input"): return read.Object(&audio->Input());
    // Stream and Input are references and so always there; the listener is a pointer that is null
    // once its entity has been deleted.
    case qv::KeyHash("Listener"): return read.Object(audio->Listener());
    default: return read.Standard();
    }
}

// Only an entity is taken as the listener: scripts cannot clear it (deleting the entity does).
void type_qv_audio::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    // Holds nothing until write.Object succeeds, so it may be read only behind that test.
    qv_scr_object* entity;
    switch (write.Key()) {
    // Only replacing these objects is refused. Their members stay open: in Music.Volume = 0.5 the
    // script first reads Music through OpGetDot above, and the stream's own OpSetDot then takes
    // Volume.
    case qv::KeyHash("Music"):
    case qv::KeyHash("Input"): return write.NotSettable();
    case qv::KeyHash("Listener"):
        // The type number passed here is what makes the cast to qv_entity below valid; a value
        // that fails the test leaves the old listener in place.
        if (write.Object("Listener", qv_entity::typeID, entity))
            write.As<qv_audio>()->Listener(*static_cast<qv_entity*>(entity));
        return;
    default: return write.Standard();
    }
}

// ---- qv_aud_stream ----

gmFunctionEntry const type_qv_aud_stream::_functions[3] = {
    {"Play", type_qv_aud_stream::Play, nullptr},
    {"Pause", type_qv_aud_stream::Pause, nullptr},
    {"Stop", type_qv_aud_stream::Stop, nullptr},
};

int type_qv_aud_stream::Init(gmMachine* machine) {
    // The count has to agree with the table: a fourth method needs its entry there and a 4 here.
    return qv::RegisterType(machine, "qv_aud_stream", typeNumber, OpGetDot, OpSetDot,
                            _functions, 3);
}

void type_qv_aud_stream::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_aud_stream* stream = read.As<qv_aud_stream>();
    switch (read.Key()) {
    // Reading and writing differ in type: a script assigns a file name as a string but reads back
    // an object.
    case qv::KeyHash("File"): return read.Object(stream->File());
    case qv::KeyHash("Loop"): return read.Int(stream->Loop());
    case qv::KeyHash("Volume"): return read.Float(stream->Volume());
    case qv::KeyHash("Pitch"): return read.Float(stream->Pitch());
    case qv::KeyHash("BufferLength"): return read.Float(stream->BufferLength());
    // Time and RemainingTime come as text; TimeF is the number for scripts that calculate.
    case qv::KeyHash("Time"): return read.String(stream->Time());
    case qv::KeyHash("TimeF"): return read.Float(stream->TimeF());
    case qv::KeyHash("RemainingTime"): return read.String(stream->RemainingTime());
    case qv::KeyHash("FFT"): return read.Object(&stream->FFT());
    default: return read.Standard();
    }
}

void type_qv_aud_stream::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_aud_stream* stream = write.As<qv_aud_stream>();
    // The locals stand before the switch because a case label may not jump past the construction
    // of a qv_string. The flag and value start uninitialised and are read only after their fetch
    // has returned true.
    qv_string name;
    int flag;
    float value;
    switch (write.Key()) {
    case qv::KeyHash("File"):
        // An empty name goes on as a literal, so the stream gets a valid pointer in that case too.
        // Otherwise the pointer leads into the local string and is good only until this function
        // returns.
        if (write.String("File", name)) stream->File(name.Size() > 0 ? (char const*)name : "");
        return;
    case qv::KeyHash("Loop"):
        if (write.Int("Loop", flag)) stream->Loop(flag);
        return;
    case qv::KeyHash("Volume"):
        // No range is checked in this function: volume, pitch and buffer length go to the stream's
        // setters as the script gave them.
        if (write.Float("Volume", value)) stream->Volume(value);
        return;
    case qv::KeyHash("Pitch"):
        if (write.Float("Pitch", value)) stream->Pitch(value);
        return;
    case qv::KeyHash("BufferLength"):
        if (write.Float("BufferLength", value)) stream->BufferLength(value);
        return;
    // Playback position cannot be moved from a script by assignment; these names are listed so
    // that they are refused here and do not fall through to the standard members.
    case qv::KeyHash("Time"):
    case qv::KeyHash("TimeF"):
    case qv::KeyHash("RemainingTime"):
    case qv::KeyHash("FFT"): return write.NotSettable();
    default: return write.Standard();
    }
}

int type_qv_aud_stream::Play(gmThread* thread) {
    qv_aud_stream* stream = qv::Self<qv_aud_stream>(thread);
    // With no stream behind the call, the exception result ends the calling script thread with an
    // error. On GM_OK nothing has been pushed, so the script receives null as the call's value.
    // Pause and Stop follow the same pattern.
    if (!stream) return GM_EXCEPTION;
    stream->Play();
    return GM_OK;
}

int type_qv_aud_stream::Pause(gmThread* thread) {
    qv_aud_stream* stream = qv::Self<qv_aud_stream>(thread);
    if (!stream) return GM_EXCEPTION;
    stream->Pause();
    return GM_OK;
}

int type_qv_aud_stream::Stop(gmThread* thread) {
    qv_aud_stream* stream = qv::Self<qv_aud_stream>(thread);
    if (!stream) return GM_EXCEPTION;
    stream->Stop();
    return GM_OK;
}

// ---- qv_aud_input ----

int type_qv_aud_input::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_aud_input", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

void type_qv_aud_input::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    switch (read.Key()) {
    case qv::KeyHash("Mute"): return read.Int(read.As<qv_aud_input>()->Mute());
    // Handed out by address, so a script that keeps the object goes on seeing the input's current
    // analyser values.
    case qv::KeyHash("FFT"): return read.Object(&read.As<qv_aud_input>()->FFT());
    default: return read.Standard();
    }
}

void type_qv_aud_input::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    int mute;
    switch (write.Key()) {
    // The switch is an integer in both directions, and a value that cannot be fetched as one
    // leaves the input as it was.
    case qv::KeyHash("Mute"):
        if (write.Int("Mute", mute)) write.As<qv_aud_input>()->Mute(mute);
        return;
    case qv::KeyHash("FFT"): return write.NotSettable();
    default: return write.Standard();
    }
}

// ---- qv_aud_fft ----

int type_qv_aud_fft::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_aud_fft", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

void type_qv_aud_fft::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_aud_fft* fft = read.As<qv_aud_fft>();
    switch (read.Key()) {
    case qv::KeyHash("Active"): return read.Int(fft->Active());
    // BeatPerSecond, OverallSpeed and AccelerationFactor are plain data fields of the analyser,
    // read without a call; the other members go through its methods.
    case qv::KeyHash("BeatPerSecond"): return read.Float(fft->BeatPerSecond);
    case qv::KeyHash("BeatTime"): return read.Float(fft->BeatTime());
    case qv::KeyHash("OverallSpeed"): return read.Float(fft->OverallSpeed);
    case qv::KeyHash("AccelerationFactor"): return read.Float(fft->AccelerationFactor);
    case qv::KeyHash("NewBit"): return read.Int(fft->NewBit());
    case qv::KeyHash("Bit1"): return read.Float(fft->Bit1());
    case qv::KeyHash("Bit2"): return read.Float(fft->Bit2());
    case qv::KeyHash("Bit3"): return read.Float(fft->Bit3());
    case qv::KeyHash("BeatIntensity"): return read.Float(fft->BeatIntensity());
    case qv::KeyHash("NextBeatIntensity"): return read.Float(fft->NextBeatIntensity());
    case qv::KeyHash("BeatSpeed"): return read.Float(fft->BeatSpeed());
    // Since the vector is new, a script that keeps it holds the colour of that moment, and
    // changing its parts does not reach the analyser.
    case qv::KeyHash("Color"): return read.Vector(fft->Color());
    case qv::KeyHash("Loud"): return read.Float(fft->Loud());
    default: return read.Standard();
    }
}

void type_qv_aud_fft::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_aud_fft* fft = write.As<qv_aud_fft>();
    int flag;
    float value;
    switch (write.Key()) {
    case qv::KeyHash("Active"):
        if (write.Int("Active", flag)) fft->Active(flag);
        return;
    case qv::KeyHash("BeatPerSecond"):
        // A plain store: no setter runs, so nothing in the analyser reacts until it next reads the
        // field. BeatTime, by contrast, goes through a method.
        if (write.Float("BeatPerSecond", value)) fft->BeatPerSecond = value;
        return;
    case qv::KeyHash("BeatTime"):
        if (write.Float("BeatTime", value)) fft->BeatTime(value);
        return;
    case qv::KeyHash("OverallSpeed"):
        if (write.Float("OverallSpeed", value)) fft->OverallSpeed = value;
        return;
    case qv::KeyHash("AccelerationFactor"):
        if (write.Float("AccelerationFactor", value)) fft->AccelerationFactor = value;
        return;
    // Of the fourteen members that can be read, five can be set above and these nine cannot. A new
    // member needs a case in both functions.
    case qv::KeyHash("NewBit"):
    case qv::KeyHash("Bit1"):
    case qv::KeyHash("Bit2"):
    case qv::KeyHash("Bit3"):
    case qv::KeyHash("BeatIntensity"):
    case qv::KeyHash("NextBeatIntensity"):
    case qv::KeyHash("BeatSpeed"):
    case qv::KeyHash("Color"):
    case qv::KeyHash("Loud"): return write.NotSettable();
    default: return write.Standard();
    }
}

// ---- qv_ent_audio ----

int type_qv_ent_audio::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_audio", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

void type_qv_ent_audio::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    // The sources are reached through this one object; a source taken from it is then served by
    // type_qv_ent_aud_source.
    if (read.Key() == qv::KeyHash("Sources"))
        read.Object(&read.As<qv_ent_audio>()->Sources());
    else
        read.Standard();
}

void type_qv_ent_audio::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    // Refuses replacing the whole collection; the members of a single source remain settable.
    if (write.Key() == qv::KeyHash("Sources"))
        write.NotSettable();
    else
        write.Standard();
}

// ---- qv_ent_aud_source ----

int type_qv_ent_aud_source::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_aud_source", typeNumber, OpGetDot, OpSetDot,
                            nullptr, 0);
}

void type_qv_ent_aud_source::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_aud_source* source = read.As<qv_ent_aud_source>();
    switch (read.Key()) {
    // Unlike the stream's File, the sound is text both ways, so what a script reads here it can
    // assign to another source.
    case qv::KeyHash("Sound"): return read.String(source->Sound());
    // A member here, not a method: a script writes source.Play = 1, which ends in Play(1), whereas
    // the music stream is started by calling Play().
    case qv::KeyHash("Play"): return read.Int(source->Play());
    case qv::KeyHash("Loop"): return read.Int(source->Loop());
    case qv::KeyHash("Gain"): return read.Float(source->Gain());
    case qv::KeyHash("Pitch"): return read.Float(source->Pitch());
    default: return read.Standard();
    }
}

void type_qv_ent_aud_source::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_aud_source* source = write.As<qv_ent_aud_source>();
    qv_string name;
    int flag;
    float value;
    switch (write.Key()) {
    case qv::KeyHash("Sound"):
        // The string object itself is passed, an empty one included, so what an empty name means
        // is decided by the source.
        if (write.String("Sound", name)) source->Sound(name);
        return;
    case qv::KeyHash("Play"):
        if (write.Int("Play", flag)) source->Play(flag);
        return;
    case qv::KeyHash("Loop"):
        if (write.Int("Loop", flag)) source->Loop(flag);
        return;
    case qv::KeyHash("Gain"):
        // Gain and pitch are passed on unchanged, with no limit applied here.
        if (write.Float("Gain", value)) source->Gain(value);
        return;
    case qv::KeyHash("Pitch"):
        if (write.Float("Pitch", value)) source->Pitch(value);
        return;
    default: return write.Standard();
    }
}

// ---- qv_dat_music ----

int type_qv_dat_music::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_dat_music", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

void type_qv_dat_music::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_dat_music* music = read.As<qv_dat_music>();
    switch (read.Key()) {
    case qv::KeyHash("Author"): return read.String(music->Author());
    case qv::KeyHash("Album"): return read.String(music->Album());
    case qv::KeyHash("Title"): return read.String(music->Title());
    // Length is text and Duration an integer, so calculations belong with Duration.
    case qv::KeyHash("Length"): return read.String(music->Length());
    case qv::KeyHash("Duration"): return read.Int(music->Duration());
    case qv::KeyHash("Valid"): return read.Int(music->Valid());
    // Script integers are ints, hence the cast; sizes up to 2147483647 come through unchanged.
    case qv::KeyHash("Size"): return read.Int(int(music->Size()));
    default: return read.Standard();
    }
}

// "Name" renames the file on disk, as for every data file.
void type_qv_dat_music::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    switch (write.Key()) {
    // The file's own properties are read-only to scripts, so an assignment never alters the music
    // data.
    case qv::KeyHash("Author"):
    case qv::KeyHash("Album"):
    case qv::KeyHash("Title"):
    case qv::KeyHash("Length"):
    case qv::KeyHash("Duration"):
    case qv::KeyHash("Valid"):
    case qv::KeyHash("Size"): return write.NotSettable();
    // The other types above call Standard with no argument; passing the rename function is what
    // gives this type its different handling of the name.
    default: return write.Standard(qv::RenameFile);
    }
}

// ---- qv_dat_sound ----

int type_qv_dat_sound::Init(gmMachine* machine) {
    // With no members of its own, the type uses the shared handlers directly. Its setter is the
    // file version, so that renaming works as it does for music; a member special to sounds would
    // need handlers like those above.
    return qv::RegisterType(machine, "qv_dat_sound", typeNumber, qv::GetMember,
                            qv::SetFileMember, nullptr, 0);
}
