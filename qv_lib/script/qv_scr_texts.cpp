// Script types of billboards and 3D texts. Three properties take other kinds than the standard
// ones: a billboard's Size only a table of two numbers, and a billboard's Texture and a text's
// Caption null or an int (which remove the texture, or empty the caption) besides a string; a
// table there is refused with "wrong number of value(s)", every other kind ignored silently.
#include "script/qv_scr_types.h"

#include "core/qv_vector.h"
#include "graphics/qv_ent_gra_billboard.h"
#include "graphics/qv_ent_gra_text.h"

namespace {

// Only writes a log line and raises no exception, so the script goes on and the property keeps its
// value. It is needed because Texture and Caption look at the raw value themselves instead of
// using the checks of member_write.
void WrongCount(gmMachine* machine) { machine->GetLog().LogEntry("wrong number of value(s)"); }

}  // namespace

// ---- qv_ent_gra_billboard ----

gmFunctionEntry const type_qv_ent_gra_billboard::_functions[1] = {
    {"Fade", type_qv_ent_gra_billboard::Fade, nullptr},
};

// The count of 1 stands for Fade, the only method in the table.
int type_qv_ent_gra_billboard::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_gra_billboard", typeNumber, OpGetDot, OpSetDot,
                            _functions, 1);
}

void type_qv_ent_gra_billboard::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_gra_billboard* billboard = read.As<qv_ent_gra_billboard>();
    switch (read.Key()) {
    case qv::KeyHash("Position"): return read.Vector(billboard->Position());
    // Size reads as a vector but is written only as a table of two numbers, so b.Size = a.Size
    // does not copy the size from one billboard to another; a script has to build the table from
    // the parts.
    case qv::KeyHash("Size"): return read.Vector(billboard->Size());
    case qv::KeyHash("Up"): return read.Vector(billboard->Up());
    case qv::KeyHash("TopColor"): return read.Vector(billboard->TopColor());
    case qv::KeyHash("BottomColor"): return read.Vector(billboard->BottomColor());
    case qv::KeyHash("Texture"): return read.String(billboard->Texture());
    // The billboard keeps no mode to read back.
    case qv::KeyHash("Transparency"): return read.Int(0);
    case qv::KeyHash("Visible"): return read.Int(billboard->Visible());
    case qv::KeyHash("BackFaceCulling"): return read.Int(billboard->BackFaceCulling());
    default: return read.Standard();
    }
}

// Most cases let a member_write helper check the value and call the setter only on success. The
// locals v, size and number are therefore meaningful only inside the case whose check has passed.
void type_qv_ent_gra_billboard::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_gra_billboard* billboard = write.As<qv_ent_gra_billboard>();
    // Kept at hand for the Texture case, which chooses by the kind of the raw value.
    gmVariable const& value = write.Value();
    qv_vector v;
    float size[2];
    int number;
    switch (write.Key()) {
    case qv::KeyHash("Position"):
        if (write.Vector(v)) billboard->Position(v);
        return;
    // The table {2, 1} calls Size(2, 1). When Numbers returns false, the size stays as it was.
    case qv::KeyHash("Size"):
        if (write.Numbers(2, size)) billboard->Size(size[0], size[1]);
        return;
    case qv::KeyHash("Up"):
        if (write.Vector(v)) billboard->Up(v);
        return;
    case qv::KeyHash("TopColor"):
        if (write.Colour(v)) billboard->TopColor(v);
        return;
    case qv::KeyHash("BottomColor"):
        if (write.Colour(v)) billboard->BottomColor(v);
        return;
    // Strings are tested first, then null and int, then tables. The int's own value is not used:
    // Texture = 7 removes the texture just as null does. A float matches no branch and leaves the
    // billboard unchanged without a log line.
    case qv::KeyHash("Texture"):
        // The name is kept as text, so a texture no manifest loaded is loaded by that name.
        if (gmStringObject* name = value.GetStringObjectSafe())
            billboard->Texture(qv::Text(name));
        else if (value.IsNull() || value.IsInt())
            billboard->Texture(0);
        else if (value.IsTable())
            WrongCount(write.Machine());
        return;
    // The value is passed on to the billboard, yet the read above answers 0 whatever was written,
    // so a script that needs the mode later has to remember it.
    case qv::KeyHash("Transparency"):
        if (write.Int("Transparency", number)) billboard->Transparency(number);
        return;
    case qv::KeyHash("Visible"):
        if (write.Int("Visible", number)) billboard->Visible(number);
        return;
    case qv::KeyHash("BackFaceCulling"):
        if (write.Int("BackFaceCulling", number)) billboard->BackFaceCulling(number);
        return;
    default:
        return write.Standard();
    }
}

// The order is start, end, seconds, callback: Fade(0, 1, 2, f) goes from 0 to 1 with a time of 2
// and hands over f. The callback must be a function; the fade is not started without one.
int type_qv_ent_gra_billboard::Fade(gmThread* thread) {
    qv_ent_gra_billboard* billboard = qv::Self<qv_ent_gra_billboard>(thread);
    float from, to, seconds;
    gmFunctionObject* callback;
    if (!billboard || !qv::NeedParams(thread, 4) || !qv::NumberParam(thread, 0, from) ||
        !qv::NumberParam(thread, 1, to) || !qv::NumberParam(thread, 2, seconds) ||
        !qv::FunctionParam(thread, 3, callback))
        return GM_EXCEPTION;
    billboard->Fade(from, to, seconds, callback);
    return GM_OK;
}

// ---- qv_ent_gra_text ----

gmFunctionEntry const type_qv_ent_gra_text::_functions[1] = {
    {"TruncateStart", type_qv_ent_gra_text::TruncateStart, nullptr},
};

// Here the single method is TruncateStart, and the count again has to match the table.
int type_qv_ent_gra_text::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_gra_text", typeNumber, OpGetDot, OpSetDot, _functions,
                            1);
}

// NbLines, Width and Height are asked of the text at each read, not kept by this type; OpSetDot
// refuses them, so a new measure needs a case in both methods.
void type_qv_ent_gra_text::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_gra_text* text = read.As<qv_ent_gra_text>();
    switch (read.Key()) {
    // The caption is wide: its UTF-8 form is what a script string holds.
    case qv::KeyHash("Caption"): return read.String(static_cast<char const*>(text->Caption()));
    case qv::KeyHash("Font"): return read.String(text->Font());
    case qv::KeyHash("Size"): return read.Float(text->Size());
    case qv::KeyHash("WordWrap"): return read.Float(text->WordWrap());
    case qv::KeyHash("Color"): return read.Vector(text->Color());
    case qv::KeyHash("Position"): return read.Vector(text->Position());
    case qv::KeyHash("Up"): return read.Vector(text->Up());
    case qv::KeyHash("Visible"): return read.Int(text->Visible());
    case qv::KeyHash("Smooth"): return read.Int(text->Smooth());
    case qv::KeyHash("NbLines"): return read.Int(text->NbLines());
    case qv::KeyHash("Width"): return read.Float(text->Width());
    case qv::KeyHash("Height"): return read.Float(text->Height());
    default: return read.Standard();
    }
}

// The locals name, number and flag serve several cases and may be used only after the check of
// that case. Caption is the exception: it works on the raw value and needs none of them.
void type_qv_ent_gra_text::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_gra_text* text = write.As<qv_ent_gra_text>();
    gmVariable const& value = write.Value();
    qv_vector v;
    qv_string name;
    float number;
    int flag;
    switch (write.Key()) {
    // Follows the order of the billboard's Texture: string, then null or int, then table. An int
    // is passed on with its own value, where Texture passes a fixed 0; null gives 0 through
    // GetIntSafe. Other kinds end the chain without a call.
    case qv::KeyHash("Caption"):
        if (gmStringObject* caption = value.GetStringObjectSafe())
            text->Caption(caption->GetString());
        else if (value.IsNull() || value.IsInt())
            text->Caption(value.GetIntSafe());
        else if (value.IsTable())
            WrongCount(write.Machine());
        return;
    // Goes through write.String, so the null and int forms that Caption takes have no branch of
    // their own here.
    case qv::KeyHash("Font"):
        if (write.String("Font", name)) text->Font(name);
        return;
    case qv::KeyHash("Size"):
        if (write.Float("Size", number)) text->Size(number);
        return;
    case qv::KeyHash("WordWrap"):
        if (write.Float("WordWrap", number)) text->WordWrap(number);
        return;
    case qv::KeyHash("Color"):
        if (write.Colour(v)) text->Color(v);
        return;
    case qv::KeyHash("Position"):
        if (write.Vector(v)) text->Position(v);
        return;
    case qv::KeyHash("Up"):
        if (write.Vector(v)) text->Up(v);
        return;
    case qv::KeyHash("Visible"):
        if (write.Int("Visible", flag)) text->Visible(flag);
        return;
    case qv::KeyHash("Smooth"):
        if (write.Int("Smooth", flag)) text->Smooth(flag);
        return;
    // These three can be read but not stored, so they are refused by name; without the cases they
    // would reach Standard as if the text did not know them.
    case qv::KeyHash("NbLines"):
    case qv::KeyHash("Width"):
    case qv::KeyHash("Height"):
        return write.NotSettable();
    default:
        return write.Standard();
    }
}

// Takes one width and pushes no value, so the script's call returns nothing to test; the caption
// can be read afterwards through the Caption property.
int type_qv_ent_gra_text::TruncateStart(gmThread* thread) {
    qv_ent_gra_text* text = qv::Self<qv_ent_gra_text>(thread);
    float width;
    if (!text || !qv::NeedParams(thread, 1) || !qv::NumberParam(thread, 0, width)) return GM_EXCEPTION;
    text->TruncateStart(width);
    return GM_OK;
}
