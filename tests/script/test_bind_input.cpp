// The project's input in scripts: the devices, buttons and keys by index, the phrase and its
// flags, the pointer's vectors and fixed answers, the wheel functions, and the stick.

#include "bind_fixture.h"

#include "core/qv_project.h"

namespace {

using bind_test::BindTest;

// Each test runs a snippet through Script, lets it leave its results in globals, and compares
// those with the C++ objects reached through Input(), so both sides of a binding are checked
// against the same state. Script returns false when the snippet raises an error. A method given
// bad parameters raises, while a refused property write only logs a line and lets the snippet run
// on, which is why many refusals still expect true. The expected message counts rely on the log
// starting afresh with each Script call.
class InputBind : public BindTest {
protected:
    qv_input& Input() { return m_project->Input(); }
};

TEST_F(InputBind, DevicesAreReadOnlyParts) {
    // The write to Mouse sits before the Vibrate call on purpose: a true result shows that the
    // refused write did not stop the script.
    ASSERT_TRUE(Script("i = this.Project.Input; global k = typeName(i.Keyboard);"
                       "global m = typeName(i.Mouse); global s = typeName(i.Stick);"
                       "global same = i.Mouse == i.Mouse; i.Mouse = 1; i.Vibrate(1, 2);"))
        << Log();
    EXPECT_STREQ("qv_inp_keyboard", Global("k").GetCStringSafe(""));
    EXPECT_STREQ("qv_inp_mouse", Global("m").GetCStringSafe(""));
    EXPECT_STREQ("qv_inp_stick", Global("s").GetCStringSafe(""));
    EXPECT_EQ(1, Global("same").GetIntSafe());
    // The whole log is compared, so Vibrate must add nothing to the single refusal.
    EXPECT_EQ((std::vector<std::string>{"Property not settable\n"}), m_log.Messages());
}

TEST_F(InputBind, ButtonsAndKeysByIndexWithinTheirRange) {
    // A float index loses its fraction towards zero, so 1.7 means button 1, 3.9 means key 3, and
    // -2.5 becomes -2, which is still below the range. A null button marks an index outside the
    // range: from 3 up for the mouse, from 256 up for the keyboard.
    struct Case {
        char const* call;
        qv_inp_button* button;
    } const cases[] = {
        {"Mouse.Button(0)", Input().Mouse().Button(0)},
        {"Mouse.Button(1.7)", Input().Mouse().Button(1)},
        {"Mouse.Button(2)", Input().Mouse().Button(2)},
        {"Mouse.Button(3)", nullptr},
        {"Mouse.Button(-1)", nullptr},
        {"Keyboard.Key(3.9)", Input().Keyboard().Key(3)},
        {"Keyboard.Key(255)", Input().Keyboard().Key(255)},
        {"Keyboard.Key(256)", nullptr},
        {"Keyboard.Key(-2.5)", nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(Script(std::string("global b = this.Project.Input.") + c.call + ";")) << Log();
        // Scripts hold a button through its user object, so that is what is compared. An index out
        // of range must leave no user object in the global.
        EXPECT_EQ(c.button ? c.button->User() : nullptr, Global("b").GetUserObjectSafe());
        // An index out of range is answered quietly, unlike the missing or wrongly typed
        // parameters below, which raise.
        EXPECT_EQ("", Log());
    }
    struct Refusal {
        char const* call;
        char const* message;
    } const refused[] = {
        {"Mouse.Button()", "expecting 1 param(s)\n"},
        {"Mouse.Button(\"0\")", "expecting param 0 as float or int\n"},
        {"Keyboard.Key(null)", "expecting param 0 as float or int\n"},
    };
    for (Refusal const& r : refused) {
        SCOPED_TRACE(r.call);
        EXPECT_FALSE(Script(std::string("b = this.Project.Input.") + r.call + ";"));
        ASSERT_FALSE(m_log.Messages().empty());
        // Only the first message is compared, so lines that follow it in the log do not matter.
        EXPECT_EQ(r.message, m_log.Messages()[0]);
    }
}

TEST_F(InputBind, ButtonScriptsStoreTheirFunctionNames) {
    ASSERT_TRUE(Script("b = this.Project.Input.Mouse.Button(0); b.DownScript(\"Press\");"
                       "b.UpScript(\"Lift\"); b.OnScript(\"Hold\"); b.OffScript(\"\");"))
        << Log();
    qv_inp_button* button = Input().Mouse().Button(0);
    EXPECT_FALSE(button->DownScript() != qv_string("Press"));
    EXPECT_FALSE(button->UpScript() != qv_string("Lift"));
    EXPECT_FALSE(button->OnScript() != qv_string("Hold"));
    EXPECT_EQ(0u, button->OffScript().Size());
    // The parameter is checked before anything is stored, so after the refused number UpScript
    // must still hold "Lift".
    EXPECT_FALSE(Script("this.Project.Input.Mouse.Button(0).UpScript(5);"));
    EXPECT_EQ("expecting param 0 as string\n", m_log.Messages()[0]);
    EXPECT_FALSE(button->UpScript() != qv_string("Lift"));
}

TEST_F(InputBind, KeyboardPhraseAndItsFlags) {
    qv_inp_keyboard& keyboard = Input().Keyboard();
    // The phrase is read before its first write, so `empty` shows the starting value. PhraseValid
    // and PhraseInt are read after the phrase and its type are set, and give 1 and 123 for "123".
    ASSERT_TRUE(Script("k = this.Project.Input.Keyboard; global empty = k.Phrase;"
                       "k.Phrase = \"123\"; k.PhraseType = 1; k.RecordPhrase = 1;"
                       "global phrase = k.Phrase; global valid = k.PhraseValid;"
                       "global number = k.PhraseInt; k.PhraseChangedScript(\"Typed\");"))
        << Log();
    EXPECT_TRUE(Global("empty").IsString());
    // The fallback differs from the expected text, so a value that is not a string would fail here
    // instead of passing as empty.
    EXPECT_STREQ("", Global("empty").GetCStringSafe("?"));
    EXPECT_STREQ("123", Global("phrase").GetCStringSafe(""));
    EXPECT_EQ(1, Global("valid").GetIntSafe());
    EXPECT_EQ(123, Global("number").GetIntSafe());
    EXPECT_EQ(1, keyboard.PhraseType());
    EXPECT_EQ(1, keyboard.RecordPhrase());
    EXPECT_FALSE(keyboard.PhraseChangedScript() != qv_string("Typed"));

    // The int properties are strict about type: 2.0 is refused even though it is a whole number.
    // The last two rows are read-only and get the shorter message, which names no property.
    struct Case {
        char const* write;
        char const* message;
    } const refused[] = {
        {"k.Phrase = 5;", "Bad parameter for Phrase on qv_inp_keyboard "},
        {"k.PhraseType = 2.0;", "Bad parameter for PhraseType on qv_inp_keyboard "},
        {"k.RecordPhrase = \"1\";", "Bad parameter for RecordPhrase on qv_inp_keyboard "},
        {"k.PhraseValid = 1;", "Property not settable\n"},
        {"k.PhraseInt = 1;", "Property not settable\n"},
    };
    for (Case const& c : refused) {
        SCOPED_TRACE(c.write);
        ASSERT_TRUE(Script(std::string("k = this.Project.Input.Keyboard; ") + c.write));
        ASSERT_EQ(1u, m_log.Messages().size());
        // Finding the message at position 0 makes this a prefix check, so the rest of the line is
        // left open.
        EXPECT_EQ(0u, m_log.Messages()[0].find(c.message)) << Log();
    }
    // The refused writes must leave the phrase and its type as the first script set them.
    EXPECT_FALSE(keyboard.Phrase() != qv_string("123"));
    EXPECT_EQ(1, keyboard.PhraseType());
    // Null counts as 0 for an int property.
    ASSERT_TRUE(Script("this.Project.Input.Keyboard.RecordPhrase = null;"));
    EXPECT_EQ(0, keyboard.RecordPhrase());
}

TEST_F(InputBind, MouseReadsNewVectorsAndFixedAnswers) {
    // Each read of Position builds a new vector, so p and q differ and setting p.X to 5 changes
    // only that copy; the next read still gives 0. The write to Visible is accepted without a
    // message, yet the property goes on reading 0.
    ASSERT_TRUE(Script("m = this.Project.Input.Mouse; global p = m.Position; global q = m.Position;"
                       "global distinct = p != q; p.X = 5; global x = m.Position.X;"
                       "global v = typeName(m.Velocity); m.Visible = 1; global visible = m.Visible;"
                       "global camera = m.TargetCamera; global target = m.PointerTarget;"
                       "global near = m.NearestPointFromEntity(this.Entities.hero);"))
        << Log();
    EXPECT_EQ(1, Global("distinct").GetIntSafe());
    EXPECT_FLOAT_EQ(0, Global("x").GetFloatSafe());
    EXPECT_STREQ("qv_vector", Global("v").GetCStringSafe(""));
    EXPECT_EQ(0, Global("visible").GetIntSafe());
    EXPECT_TRUE(Global("camera").IsNull());
    EXPECT_TRUE(Global("target").IsNull());
    ASSERT_NE(Vector("near"), nullptr);
    EXPECT_FLOAT_EQ(0, Vector("near")->Length());
    EXPECT_EQ("", Log());

    // `raises` separates the two kinds of refusal: property writes log and run on, so Script
    // returns true, while failed method checks end the script and make it return false.
    struct Case {
        char const* script;
        char const* message;
        bool raises;
    } const refused[] = {
        {"m.Visible = 1.0;", "Bad parameter for Visible on qv_inp_mouse ", false},
        {"m.Position = Vector();", "Property not settable\n", false},
        {"m.NearestPointFromEntity(3);", "expecting param 0 as user type 22\n", true},
        {"m.WheelUpScript(\"Up\");", "expecting param 0 as function\n", true},
    };
    for (Case const& c : refused) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(!c.raises, Script(std::string("m = this.Project.Input.Mouse; ") + c.script));
        ASSERT_FALSE(m_log.Messages().empty());
        EXPECT_EQ(0u, m_log.Messages()[0].find(c.message)) << Log();
    }
}

TEST_F(InputBind, WheelFunctionsAreKept) {
    // Unlike the button scripts, which are stored by name, the wheel takes function objects. They
    // are first put on `this`, which is the scene, so that the test can fetch one back by name.
    ASSERT_TRUE(Script("this.Up = function() {}; this.Down = function() {};"
                       "m = this.Project.Input.Mouse; m.WheelUpScript(this.Up);"
                       "m.WheelDownScript(this.Down);"))
        << Log();
    gmVariable key(Machine()->AllocStringObject("Up"));
    gmVariable up = m_scene->GetVariable(key);
    // This compares identity: the mouse must hold the very function object that the scene's
    // variable holds.
    EXPECT_EQ(up.GetFunctionObjectSafe(), Input().Mouse().WheelUpFunction());
    EXPECT_NE(nullptr, Input().Mouse().WheelDownFunction());
}

TEST_F(InputBind, StickTakesOnlyAVector) {
    // Neither a table of three numbers nor an int is converted. Both writes are refused, one
    // message each, and the position keeps its zero length.
    ASSERT_TRUE(Script("s = this.Project.Input.Stick; s.Position = {1, 2, 3}; s.Position = 4;"
                       "global before = s.Position.Length;"));
    // The lines end with a space because the place for the object's name is empty.
    EXPECT_EQ((std::vector<std::string>{"Bad parameter for Position on qv_inp_stick \n",
                                        "Bad parameter for Position on qv_inp_stick \n"}),
              m_log.Messages());
    EXPECT_FLOAT_EQ(0, Global("before").GetFloatSafe());
    ASSERT_TRUE(Script("s = this.Project.Input.Stick; s.Position = Vector(0, 0, 9);"
                       "global after = s.Position.Length;"))
        << Log();
    // Only a length above zero is required; the test does not fix how the 9 is stored.
    EXPECT_GT(Global("after").GetFloatSafe(), 0);
}

}  // namespace
