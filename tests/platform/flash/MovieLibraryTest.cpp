/*
 * Loads movies written as text through an in-memory opener and checks how libraries named by
 * "uses" are resolved, ordered and run, and how the UI component kit behaves once its library has
 * run. MovieLibraryTest supplies the loader and its log; ComponentKitTest adds a movie built from
 * kit components. Input enters as mouse and key events or as variables set by path, and results
 * come back as variables, drawn pixels and event strings. Those strings are compared in order and
 * number, so one more input in a test can change its expected list.
 */
#include "MovieTestSupport.h"

#include "platform/flash/MovieDefinition.h"
#include "platform/flash/PixelBufferRenderer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace Kestrum::Movie {
namespace {

using Movie::Test::MemoryOpener;

// Reads the real kit from the directory the build passes in, so the component tests run against
// the library itself and not a copy. A file that cannot be opened gives an empty string here, not
// an error.
std::string ReadKit()
{
    std::ifstream in(KESTRUM_UI_MOVIES_DIR "/Lib/Components.gfx", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a fresh opener, loader and log. Files have to be added to m_opener before Load
// names them.
class MovieLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_opener = std::make_shared<MemoryOpener>();
        m_loader.SetFileOpener(m_opener);
        m_loader.SetLog([this](const std::string& message) { m_log.push_back(message); });
    }

    // Returns null when the movie cannot be loaded; the reason is then in m_log, which is why the
    // assertions print its last entry.
    std::unique_ptr<MovieView> Load(const char* name)
    {
        const std::shared_ptr<MovieDef> def = m_loader.CreateMovie(name);
        return def ? def->CreateInstance() : nullptr;
    }

    std::shared_ptr<MemoryOpener> m_opener;
    MovieLoader m_loader;
    std::vector<std::string> m_log;
};

// main names a first, a needs B and B needs c, so the run order is c, b, a, main. Only c creates
// the order array; a library that ran before it would have nothing to push to.
TEST_F(MovieLibraryTest, LibrariesRunBeforeTheMovieOnceEachInDependencyOrder)
{
    // main uses a and b; a uses b\c (spelt differently by b); each library logs its name when it runs.
    m_opener->Add("lib/c.gfx", "kmovie 1\nscript\nvar order = ['c'];\nendscript\n");
    m_opener->Add("lib\\B.gfx", "kmovie 1\nuses lib/c.gfx\nscript\norder.push('b');\nendscript\n");
    m_opener->Add("lib/a.gfx", "kmovie 1\nuses lib\\B.gfx\nscript\norder.push('a');\n"
                               "function twice(n) { return 2 * n; }\nendscript\n");
    m_opener->Add("main.gfx", "kmovie 1\nuses lib/a.gfx\nuses lib\\B.gfx\nstage 10 10\nscript\norder.push('main');\n"
                              "_root.result = twice(21);\nendscript\n");
    const auto view = Load("main.gfx");
    ASSERT_TRUE(view) << (m_log.empty() ? "" : m_log.back());
    Value order;
    ASSERT_TRUE(view->GetVariable(&order, "order"));
    std::vector<std::string> ran;
    order.VisitElements([&](std::uint32_t, const Value& v) { ran.push_back(v.GetString()); });
    EXPECT_EQ(ran, (std::vector<std::string>{"c", "b", "a", "main"}));
    Value result;
    // twice is declared in library a and called from main, so 42 shows that library functions are
    // visible to the movie's script.
    ASSERT_TRUE(view->GetVariable(&result, "_root.result"));
    EXPECT_EQ(result.GetNumber(), 42.0);
    // b is read once although two movies name it.
    EXPECT_EQ(std::count(m_opener->opened.begin(), m_opener->opened.end(), "lib\\B.gfx"), 1);
}

TEST_F(MovieLibraryTest, BadLibrariesFailTheLoadNamingLineAndPath)
{
    // The loop closes through LOOP1.gfx, spelt in another case than the file's name, and must
    // still count as the same library.
    m_opener->Add("loop1.gfx", "kmovie 1\nuses loop2.gfx\n");
    m_opener->Add("loop2.gfx", "kmovie 1\nuses LOOP1.gfx\n");
    m_opener->Add("shows.gfx", "kmovie 1\nshape s width=1 height=1\n");
    m_opener->Add("broken.gfx", "kmovie 1\nscript\n");
    m_opener->Add("self.gfx", "kmovie 1\nuses self.gfx\n");
    const struct {
        const char* movie;
        const char* expected;
    } cases[] = {
        {"kmovie 1\nuses ..\\secret.gfx\n", "line 2: uses \"..\\secret.gfx\": \"..\" is not allowed"},
        {"kmovie 1\n\nuses UI/../../x.gfx\n", "line 3: uses \"UI/../../x.gfx\": \"..\" is not allowed"},
        {"kmovie 1\nuses /etc/passwd\n", "must be relative"},
        {"kmovie 1\nuses \\\\server\\x.gfx\n", "must be relative"},
        {"kmovie 1\nuses C:\\x.gfx\n", "drive or scheme"},
        {"kmovie 1\nuses UI//x.gfx\n", "empty or \".\" part"},
        {"kmovie 1\nuses\n", "uses needs one library path"},
        {"kmovie 1\nclip c\nuses lib.gfx\nend\n", "line 3: uses belongs to the movie"},
        {"kmovie 1\nuses missing.gfx\n", "line 2: uses \"missing.gfx\": cannot open"},
        {"kmovie 1\nuses loop1.gfx\n", "cycle"},
        {"kmovie 1\nuses self.gfx\n", "cycle"},
        {"kmovie 1\nuses shows.gfx\n", "a library holds only a script"},
        {"kmovie 1\nuses broken.gfx\n", "uses \"broken.gfx\": line 3: missing endscript"},
    };
    for (const auto& c : cases) {
        // Each case stores its text under the same name and starts with an empty log, so the count
        // below proves that one bad library gives exactly one message.
        m_log.clear();
        m_opener->Add("movie.gfx", c.movie);
        EXPECT_FALSE(Load("movie.gfx")) << c.movie;
        ASSERT_EQ(m_log.size(), 1u) << c.movie;
        EXPECT_NE(m_log[0].find("movie.gfx"), std::string::npos) << m_log[0];
        EXPECT_NE(m_log[0].find(c.expected), std::string::npos) << c.movie << " -> " << m_log[0];
    }
}

TEST_F(MovieLibraryTest, ALibraryScriptThatNeverEndsIsStoppedAndNamed)
{
    // early is set before the endless loop. It has to survive the stop, since main's script still
    // runs and computes 1 + 1 = 2 from it.
    m_opener->Add("UI/Lib/Spin.gfx", "kmovie 1\nscript\nvar early = 1;\nfor (;;) {}\nendscript\n");
    m_opener->Add("main.gfx", "kmovie 1\nuses UI/Lib/Spin.gfx\nscript\nvar after = early + 1;\nendscript\n");
    // Has to come before Load: the scripts have already run when it returns.
    m_loader.SetScriptTimeLimit(20);
    const auto view = Load("main.gfx");
    // Unlike a bad library path, a script that is stopped does not fail the load; it is listed in
    // the view's script errors.
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetScriptErrors().size(), 1u);
    EXPECT_NE(view->GetScriptErrors()[0].find("'the script of library 'UI/Lib/Spin.gfx'' ran longer than 20 ms"),
              std::string::npos)
        << view->GetScriptErrors()[0];
    Value after;
    ASSERT_TRUE(view->GetVariable(&after, "after"));
    EXPECT_EQ(after.GetNumber(), 2.0);
}

// Records each call of a script function as (event type, target name).
class EventLog final : public FunctionHandler {
public:
    // Builds "type:target", with "#index" added when the event has one: a change of row 1 in menu
    // becomes "change:menu#1", a button click "click:btn1". Missing members leave their part
    // empty, so even a call without arguments is recorded, as ":".
    void Call(const Params& params) override
    {
        std::string type;
        std::string target;
        Value member;
        if (params.argCount > 0 && params.args[0].GetMember("type", &member)) {
            type = member.GetString();
        }
        if (params.argCount > 0 && params.args[0].GetMember("target", &member)) {
            Value name;
            member.GetMember("_name", &name);
            target = name.GetString();
        }
        // Only events with an index member get the suffix, which lets the tests tell list events
        // by row.
        if (params.argCount > 0 && params.args[0].GetMember("index", &member)) {
            target += "#" + std::to_string(static_cast<int>(member.GetNumber()));
        }
        calls.push_back(type + ":" + target);
    }
    std::vector<std::string> calls;
};

// A screen of kit components: two buttons in a row, a check box, a slider and a list whose rows are copies of
// a template row.
const char* const KitMovie = R"(kmovie 1
uses UI\Lib\Components.gfx
stage 1280 720
clip btn1 x=100 y=100
  frames 3
  label 1 up
  label 2 over
  label 3 disabled
  shape face width=200 height=40 color=#404040
  text textField width=200 height=40 size=20 color=#ffffff
end
clip btn2 x=400 y=100
  shape face width=200 height=40 color=#404040
  text textField width=200 height=40 size=20 color=#ffffff
end
clip check x=100 y=200
  shape box width=30 height=30 color=#808080
  text textField x=40 width=200 height=30 size=16
end
clip volume x=100 y=300
  shape track width=200 height=10 color=#808080
  clip thumb
    shape knob width=10 height=20 color=#ffffff
  end
end
clip menu x=100 y=400
  clip row
    shape face width=300 height=30 color=#202020
    text textField width=300 height=30 size=16
  end
end
clip level x=600 y=300
  shape face width=200 height=30 color=#404040
  text textField width=200 height=30 size=16
  clip list y=30
    clip row0
      shape face width=200 height=30 color=#202020
      text textField width=200 height=30 size=16
    end
    clip row1 y=30
      shape face width=200 height=30 color=#202020
      text textField width=200 height=30 size=16
    end
  end
end
script
Components.button(_root.btn1);
Components.button(_root.btn2);
Components.checkBox(_root.check);
Components.slider(_root.volume);
Components.list(_root.menu);
Components.dropDown(_root.level);
_root.level.label = 'Level';
_root.level.dataProvider = ['Easy', 'Normal', 'Hard'];
_root.btn1.label = 'Play';
_root.menu.dataProvider = ['One', {label: 'Two'}, 3];
_root.btn2.label = 'Quit';
Components.button(_root.nothing);
endscript
)";

// Loads KitMovie with the real kit and prepares a script function that reports to m_events. Tests
// call Listen for the events they care about, drive the view with Key, Click and Set, then compare
// m_events->calls. Events nobody listens for are not recorded.
class ComponentKitTest : public MovieLibraryTest {
protected:
    void SetUp() override
    {
        // Creates the opener and loader that the lines below use, so it has to run first.
        MovieLibraryTest::SetUp();
        m_opener->Add("UI\\Lib\\Components.gfx", ReadKit());
        m_opener->Add("kit.gfx", KitMovie);
        m_view = Load("kit.gfx");
        ASSERT_TRUE(m_view) << (m_log.empty() ? "" : m_log.back());
        // KitMovie also asks for a button on _root.nothing, which does not exist; an empty error
        // list shows that the kit accepts this.
        ASSERT_TRUE(m_view->GetScriptErrors().empty()) << m_view->GetScriptErrors()[0];
        m_events = std::make_shared<EventLog>();
        // Listeners are given as an object and a method name, so the native function needs a
        // script object to live on.
        m_view->CreateObject(&m_registry);
        Value function;
        m_view->CreateFunction(&function, m_events, nullptr);
        m_registry.SetMember("ev1", function);
    }

    // Registers the recorder for one event type of one component. A failed assertion leaves only
    // this helper, not the calling test, which goes on without the listener.
    void Listen(const char* path, const char* type)
    {
        Value component;
        ASSERT_TRUE(m_view->GetVariable(&component, path)) << path;
        const Value args[] = {Value::MakeString(type), m_registry, Value::MakeString("ev1")};
        ASSERT_TRUE(component.Invoke("addEventListener", nullptr, args, 3)) << path;
    }

    // Sends a full press. The release matters: a second KeyDown without it counts as the same
    // press, as the button test shows for Enter.
    void Key(std::uint32_t code)
    {
        InputEvent event;
        event.keyCode = code;
        event.type = InputEvent::Type::KeyDown;
        m_view->HandleEvent(event);
        event.type = InputEvent::Type::KeyUp;
        m_view->HandleEvent(event);
    }

    // Presses and releases at one point, given in the 1280 by 720 units of KitMovie's stage. For
    // example, 150, 120 is inside btn1, which covers 100 to 300 across and 100 to 140 down.
    void Click(float x, float y)
    {
        InputEvent event;
        event.x = x;
        event.y = y;
        event.type = InputEvent::Type::MouseDown;
        m_view->HandleEvent(event);
        event.type = InputEvent::Type::MouseUp;
        m_view->HandleEvent(event);
    }

    // The lookup result is not checked: a wrong path gives back a default Value, and the mistake
    // shows only in the comparison that uses it.
    Value Get(const char* path)
    {
        Value value;
        m_view->GetVariable(&value, path);
        return value;
    }

    bool Set(const char* path, const Value& value) { return m_view->SetVariable(path, value); }

    // Asks the movie's own Selection object and returns the clip's _name, so the tests compare the
    // focus as scripts see it.
    std::string FocusName()
    {
        Value focus;
        m_view->Invoke("Selection.getFocus", &focus, nullptr, 0);
        Value name;
        focus.GetMember("_name", &name);
        return name.GetString();
    }

    std::unique_ptr<MovieView> m_view;
    std::shared_ptr<EventLog> m_events;
    // Script object that carries the recorder as its member "ev1".
    Value m_registry;
};

// Covers what counts as one click: press and release on the button, or one key press, with nothing
// raised while it is disabled.
TEST_F(ComponentKitTest, ButtonClicksOnceByMouseAndByEnterAndNotWhenDisabled)
{
    Listen("_root.btn1", "click");
    Click(150.0f, 120.0f);
    EXPECT_EQ(m_events->calls, std::vector<std::string>{"click:btn1"});
    EXPECT_EQ(FocusName(), "btn1");
    // Enter sent twice (the key and the action bound to it) is one press.
    m_events->calls.clear();
    InputEvent enter;
    enter.type = InputEvent::Type::KeyDown;
    enter.keyCode = KeyCode::Enter;
    m_view->HandleEvent(enter);
    m_view->HandleEvent(enter);
    enter.type = InputEvent::Type::KeyUp;
    m_view->HandleEvent(enter);
    m_view->HandleEvent(enter);
    // Space presses the button as well, so it adds the second of the two clicks expected below;
    // the doubled Enter gives only the first.
    Key(KeyCode::Space);
    EXPECT_EQ(m_events->calls, (std::vector<std::string>{"click:btn1", "click:btn1"}));
    // Released outside, or pressed on nothing: no click.
    m_events->calls.clear();
    InputEvent down;
    down.type = InputEvent::Type::MouseDown;
    down.x = 150.0f;
    down.y = 120.0f;
    m_view->HandleEvent(down);
    InputEvent up = down;
    up.type = InputEvent::Type::MouseUp;
    // Only x changes: 900 is far right of the button's edge at 300, so the press begins on btn1
    // and ends off it.
    up.x = 900.0f;
    m_view->HandleEvent(up);
    EXPECT_TRUE(m_events->calls.empty());

    // Disabled (either spelling) raises nothing and shows its disabled frame; "true" as text changes nothing.
    EXPECT_TRUE(Set("_root.btn1.disabled", Value::MakeString("true")));
    // The text "true" is not taken for a boolean, although the assignment itself succeeds.
    EXPECT_FALSE(Get("_root.btn1._disabled").GetBool());
    EXPECT_TRUE(Set("_root.btn1._disabled", Value::MakeBool(true)));
    EXPECT_TRUE(Get("_root.btn1.disabled").GetBool());
    // Frame 3 is the one KitMovie labels "disabled" on btn1.
    EXPECT_EQ(Get("_root.btn1._currentframe").GetNumber(), 3.0);
    Click(150.0f, 120.0f);
    Key(KeyCode::Enter);
    EXPECT_TRUE(m_events->calls.empty());
    // Enabling the button again has to bring its clicks back, which the single new entry proves.
    Set("_root.btn1.disabled", Value::MakeBool(false));
    Click(150.0f, 120.0f);
    EXPECT_EQ(m_events->calls, std::vector<std::string>{"click:btn1"});
}

TEST_F(ComponentKitTest, LabelShowsInTheTextFieldAndWrongTypesKeepIt)
{
    EXPECT_EQ(Get("_root.btn1.label").GetString(), "Play");
    EXPECT_EQ(Get("_root.btn1.textField.text").GetString(), "Play");
    EXPECT_EQ(Get("_root.btn2.textField.text").GetString(), "Quit");
    // A copy made a component keeps the label copied with it, not the focus.
    Value copy = Value::MakeString("_root.btn2.focused = true;"
                                   "var c = _root.btn2.duplicateMovieClip('btn3', 100, _root.btn2);"
                                   "c._y = 600; Components.button(c);");
    // btn2 has the focus when it is copied, so this would show if the copy took the focus along
    // with the label. The copy is moved to y 600, clear of the other components.
    ASSERT_TRUE(m_view->Invoke("_global.eval", nullptr, &copy, 1));
    EXPECT_EQ(Get("_root.btn3.textField.text").GetString(), "Quit");
    EXPECT_EQ(FocusName(), "btn2");
    // Undefined, null and boolean labels are refused and "Quit" stays; a number is accepted below
    // and shown as text.
    for (const Value& wrong : {Value(), Value::MakeNull(), Value::MakeBool(true)}) {
        Set("_root.btn2.label", wrong);
        EXPECT_EQ(Get("_root.btn2.textField.text").GetString(), "Quit");
    }
    Set("_root.btn2.label", Value::MakeNumber(7));
    EXPECT_EQ(Get("_root.btn2.textField.text").GetString(), "7");

    // Drawn: white glyphs inside btn2's face.
    m_opener->Add("font.ttf", Movie::Test::ReadSystemFont());
    ASSERT_TRUE(m_loader.LoadFont("font.ttf"));
    // A second view is loaded once the font is there, since m_view was created without one.
    const auto view = Load("kit.gfx");
    ASSERT_TRUE(view);
    PixelBufferRenderer target(1280, 720);
    target.Clear(Rgba{0, 0, 0, 255});
    view->Display(target);
    int white = 0;
    // The scanned area, 100 to 299 across and 100 to 139 down, is the face of btn1 with its label
    // "Play". The face is #404040, or 64 per channel, so only glyph pixels exceed 200.
    for (std::uint32_t y = 100; y < 140; ++y) {
        for (std::uint32_t x = 100; x < 300; ++x) {
            const Rgba p = target.GetPixel(x, y);
            white += p.r > 200 && p.g > 200 && p.b > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 20);
}

// Reading order goes by rows, then left to right: btn1 and btn2 at y 100, check at 200, volume and
// level at 300, menu at 400.
TEST_F(ComponentKitTest, NavigationMovesFocusInReadingOrderAndFiresFocusIn)
{
    Listen("_root.btn1", "focusIn");
    Listen("_root.btn2", "focusIn");
    Listen("_root.check", "focusIn");
    Value seen;
    Value source = Value::MakeString("var focusSeen = []; Selection.addListener({ onSetFocus: function (o, n) {"
                                     " focusSeen.push((o ? o._name : '-') + '>' + (n ? n._name : '-')); } });");
    ASSERT_TRUE(m_view->Invoke("_global.eval", nullptr, &source, 1));
    ASSERT_TRUE(m_view->Invoke("Components.enableNavigation", nullptr, nullptr, 0));
    // Enabling the navigation focuses the first component at once, which is also the first focusIn
    // in the list below.
    EXPECT_EQ(FocusName(), "btn1");
    Key(KeyCode::Right);
    EXPECT_EQ(FocusName(), "btn2");
    Key(KeyCode::Down);
    EXPECT_EQ(FocusName(), "check");
    Key(KeyCode::Up);
    EXPECT_EQ(FocusName(), "btn2");
    EXPECT_EQ(m_events->calls, (std::vector<std::string>{"focusIn:btn1", "focusIn:btn2", "focusIn:check",
                                                         "focusIn:btn2"}));
    // A disabled or hidden component is stepped over; the first one stays first.
    Set("_root.check.disabled", Value::MakeBool(true));
    Set("_root.volume._visible", Value::MakeBool(false));
    // From btn2 the next stops would be check and volume; with one disabled and the other hidden,
    // the focus lands on level.
    Key(KeyCode::Down);
    EXPECT_EQ(FocusName(), "level");
    Key(KeyCode::Down);
    EXPECT_EQ(FocusName(), "menu");
    // Three steps lead from menu over level and btn2 to btn1; the fourth has nowhere to go and
    // must not wrap round to the end.
    for (int step = 0; step < 4; ++step) {
        Key(KeyCode::Left);
    }
    EXPECT_EQ(FocusName(), "btn1");
    ASSERT_TRUE(m_view->GetVariable(&seen, "focusSeen"));
    Value first;
    seen.GetElement(0, &first);
    // Nothing had the focus before, so the old name is "-", followed by the ">" separator and the
    // new name.
    EXPECT_EQ(first.GetString(), "->btn1");
    // "focused" moves the focus too.
    Set("_root.btn2.focused", Value::MakeBool(true));
    EXPECT_EQ(FocusName(), "btn2");
    EXPECT_TRUE(Get("_root.btn2._focused").GetBool());
}

// A component hidden while it has the focus takes no key and no click: a key only moves the focus to the first
// reachable component. Components.press does what Enter does, and nothing for a hidden or disabled component.
TEST_F(ComponentKitTest, HiddenComponentsTakeNoKeysOrClicksAndPressActsAsEnter)
{
    Listen("_root.btn1", "click");
    Listen("_root.btn2", "click");
    ASSERT_TRUE(m_view->Invoke("Components.enableNavigation", nullptr, nullptr, 0));
    ASSERT_EQ(FocusName(), "btn1");
    Set("_root.btn1._visible", Value::MakeBool(false));
    Click(150.0f, 120.0f);
    // This Enter only moves the focus from the hidden btn1 to btn2 and is used up by that; the
    // next Enter is the one that clicks.
    Key(KeyCode::Enter);
    EXPECT_TRUE(m_events->calls.empty());
    EXPECT_EQ(FocusName(), "btn2");
    Key(KeyCode::Enter);
    EXPECT_EQ(m_events->calls, std::vector<std::string>{"click:btn2"});

    m_events->calls.clear();
    // Returns what Components.press reports, which is whether it pressed something. The
    // expectation inside covers only that the call itself ran, which holds even for a path that
    // does not exist.
    const auto press = [&](const char* path) {
        const Value component = Get(path);
        Value pressed;
        EXPECT_TRUE(m_view->Invoke("Components.press", &pressed, &component, 1)) << path;
        return pressed.GetBool();
    };
    EXPECT_TRUE(press("_root.btn2"));
    EXPECT_FALSE(press("_root.btn1"));
    Set("_root.btn2.disabled", Value::MakeBool(true));
    EXPECT_FALSE(press("_root.btn2"));
    EXPECT_FALSE(press("_root.nothing"));
    // Of the four presses only the first found a visible, enabled component, so there is one
    // click.
    EXPECT_EQ(m_events->calls, std::vector<std::string>{"click:btn2"});
    // Called again, the navigation mends a focus left on a disabled component.
    Set("_root.btn1._visible", Value::MakeBool(true));
    ASSERT_TRUE(m_view->Invoke("Components.enableNavigation", nullptr, nullptr, 0));
    EXPECT_EQ(FocusName(), "btn1");
}

// Setting a value from outside raises no event: the list near the end holds one change for check,
// from Space, and one for volume, from the first Right.
TEST_F(ComponentKitTest, CheckBoxSliderAndListChangeThroughTheUser)
{
    Listen("_root.check", "change");
    Listen("_root.volume", "change");
    Listen("_root.menu", "change");
    Listen("_root.menu", "select");

    Set("_root.check.focused", Value::MakeBool(true));
    Key(KeyCode::Space);
    EXPECT_TRUE(Get("_root.check._selected").GetBool());
    EXPECT_TRUE(Get("_root.check.value").GetBool());
    Set("_root.check.value", Value::MakeBool(false));
    EXPECT_FALSE(Get("_root.check._selected").GetBool());

    Set("_root.volume.maximum", Value::MakeNumber(4));
    Set("_root.volume.value", Value::MakeNumber(3));
    // A text is refused even when it looks like a number, so the value stays 3.
    Set("_root.volume.value", Value::MakeString("9"));
    EXPECT_EQ(Get("_root.volume.value").GetNumber(), 3.0);
    Set("_root.volume.focused", Value::MakeBool(true));
    // One step is 1, which takes the value from 3 to the maximum of 4.
    Key(KeyCode::Right);
    Key(KeyCode::Right); // at the maximum: no change
    EXPECT_EQ(Get("_root.volume.value").GetNumber(), 4.0);
    // The thumb sits at the end of the 200-wide track (centred on it).
    EXPECT_EQ(Get("_root.volume.thumb._x").GetNumber(), 195.0);

    // Rows are copies of the template, one per item, showing each item's label.
    EXPECT_EQ(Get("_root.menu.row0.textField.text").GetString(), "One");
    EXPECT_EQ(Get("_root.menu.row1.textField.text").GetString(), "Two");
    EXPECT_EQ(Get("_root.menu.row2.textField.text").GetString(), "3");
    // The template itself stays hidden; only its copies are shown.
    EXPECT_FALSE(Get("_root.menu.row._visible").GetBool());
    EXPECT_EQ(Get("_root.menu.selectedIndex").GetNumber(), -1.0);
    // Three items allow the indexes 0 to 2. One past the end, a fraction, a text and undefined are
    // each refused, leaving -1, which means no selection.
    for (const Value& wrong : {Value::MakeNumber(3), Value::MakeNumber(1.5), Value::MakeString("1"), Value()}) {
        Set("_root.menu.selectedIndex", wrong);
        EXPECT_EQ(Get("_root.menu.selectedIndex").GetNumber(), -1.0);
    }
    Set("_root.menu.dataProvider", Value::MakeString("not a list"));
    // A provider that is not a list is ignored and the three items remain.
    EXPECT_EQ(Get("_root.menu.dataProvider").GetArraySize(), 3u);
    Set("_root.menu.focused", Value::MakeBool(true));
    // From -1 the first Down selects row 0 and the second row 1, each raising change; Enter then
    // raises select for row 1.
    Key(KeyCode::Down);
    Key(KeyCode::Down);
    Key(KeyCode::Enter);
    // A click on the third row chooses it.
    Click(120.0f, 465.0f);
    EXPECT_EQ(m_events->calls, (std::vector<std::string>{"change:check", "change:volume", "change:menu#0",
                                                         "change:menu#1", "select:menu#1", "change:menu#2",
                                                         "select:menu#2"}));
    EXPECT_EQ(FocusName(), "menu");
    // With its items removed and the component disabled, a click where row 0 was and a key must
    // both pass without an event.
    Set("_root.menu.dataProvider", Value::MakeNull());
    Set("_root.menu.disabled", Value::MakeBool(true));
    m_events->calls.clear();
    Click(120.0f, 405.0f);
    Key(KeyCode::Up);
    EXPECT_TRUE(m_events->calls.empty());
}

// Moving through the open list raises change for each row, while select comes only when an item is
// chosen by Enter or by a click.
TEST_F(ComponentKitTest, DropDownOpensShowsItsRowsAndChoosesAnItem)
{
    Listen("_root.level", "change");
    Listen("_root.level", "select");
    EXPECT_EQ(Get("_root.level.textField.text").GetString(), "Level");
    EXPECT_FALSE(Get("_root.level.list._visible").GetBool());
    Set("_root.level.focused", Value::MakeBool(true));
    Key(KeyCode::Enter);
    EXPECT_TRUE(Get("_root.level.isOpen").GetBool());
    EXPECT_TRUE(Get("_root.level.list._visible").GetBool());
    // Two rows show three items: the rows scroll with the selection.
    Key(KeyCode::Down);
    Key(KeyCode::Down);
    Key(KeyCode::Down);
    // The third Down selects index 2. With two rows the list has to start at index 1, so row0
    // shows "Normal" and row1 "Hard".
    EXPECT_EQ(Get("_root.level.list.row0.textField.text").GetString(), "Normal");
    EXPECT_EQ(Get("_root.level.list.row1.textField.text").GetString(), "Hard");
    Key(KeyCode::Enter);
    EXPECT_FALSE(Get("_root.level.isOpen").GetBool());
    EXPECT_EQ(Get("_root.level.selectedIndex").GetNumber(), 2.0);
    // The chosen item's label replaces "Level" in the text field.
    EXPECT_EQ(Get("_root.level.textField.text").GetString(), "Hard");
    // Open again, the first row (now "Normal") clicked; Escape closes without a choice.
    Key(KeyCode::Space);
    // The list begins at 300 + 30 = 330, so y 345 is in row0. It still shows index 1, because the
    // list opens scrolled to the selection.
    Click(650.0f, 345.0f);
    EXPECT_EQ(Get("_root.level.textField.text").GetString(), "Normal");
    Key(KeyCode::Enter);
    // Closing with Escape adds nothing to the events, so the list below ends with the click's
    // select.
    Key(KeyCode::Escape);
    EXPECT_FALSE(Get("_root.level.isOpen").GetBool());
    EXPECT_EQ(m_events->calls, (std::vector<std::string>{"change:level#0", "change:level#1", "change:level#2",
                                                         "select:level#2", "change:level#1", "select:level#1"}));
    EXPECT_EQ(FocusName(), "level");
}

} // namespace
} // namespace Kestrum::Movie
