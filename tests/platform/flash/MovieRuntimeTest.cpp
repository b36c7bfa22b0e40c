/*
 * Exercises the movie player end to end through its public interface: small movies written as text
 * are served from memory, loaded, turned into a view, and then driven with time, input, paths and
 * script. A shared fixture owns the file opener, the loader and the captured log, and the tests
 * make their own views from it. Native handler classes record what scripts send them, so calls can
 * be checked in both directions. Drawing is checked by rendering into a pixel buffer and reading
 * single pixels back. Files, translator, fonts and time limit are set up before the view that
 * depends on them is loaded.
 */
#include "MovieTestSupport.h"

#include "platform/flash/MovieDefinition.h"
#include "platform/flash/PixelBufferRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Kestrum::Movie {
namespace {

using Movie::Test::MemoryOpener;

// A small screen: a clip with labelled frames and a frame action, a text field, a button and a script.
const char* const ScreenMovie = R"(kmovie 1
stage 200 100
rate 10
clip menu x=10 y=5
  frames 3
  label 1 closed
  label 3 open
  action 3
    this.opened = (this.opened || 0) + 1;
    if (_root.spinInAction) { for (;;) {} }
  endaction
  text title x=0 y=0 width=150 height=30 size=20 color=#00ff00 text="Hello"
end
button ok x=100 y=50
  shape face width=40 height=20 color=#ff0000
end
shape bar x=0 y=80 width=50 height=20 color=#0000ff
script
var calls = [];
_root.menu.stop();
_root.ok.onRelease = function () { calls.push('release'); };
_root.ok.onPress = function () { calls.push('press'); };
function sum(a, b) { return a + b; }
_root.counter = 0;
_root.onEnterFrame = function () { _root.counter++; };
endscript
)";

// Each test gets a new fixture, so files, log messages and loader settings from one test can't
// reach the next. Views are locals of the test body and are therefore destroyed before the loader
// and opener held here.
class MovieRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The opener is shared between the fixture and the loader, which lets a test add more
        // files after SetUp, as long as it does so before loading them.
        m_opener = std::make_shared<MemoryOpener>();
        // Many expected numbers below come from this movie's layout: the menu clip at (10, 5), the
        // button face over (100, 50) to (140, 70), the bar over (0, 80) to (50, 100), and ten
        // frames a second. Its script stops the menu on frame 1, so the menu moves only when a
        // test tells it to. Change the movie text and those numbers must change with it.
        m_opener->Add("screen.gfx", ScreenMovie);
        m_opener->Add("font.ttf", Movie::Test::ReadSystemFont());
        m_loader.SetFileOpener(m_opener);
        m_loader.SetLog([this](const std::string& message) { m_log.push_back(message); });
    }

    // Returns null when the movie can't be loaded, which the refusal tests rely on. The local
    // definition pointer is given up on return, so the view has to keep whatever it needs from the
    // definition by itself.
    std::unique_ptr<MovieView> Load(const char* name = "screen.gfx")
    {
        const std::shared_ptr<MovieDef> def = m_loader.CreateMovie(name);
        return def ? def->CreateInstance() : nullptr;
    }

    // A path that can't be read marks the test as failed but doesn't stop it; the path is printed
    // so that the failing call can be told from its neighbours.
    static double Number(MovieView& view, const char* path)
    {
        Value v;
        EXPECT_TRUE(view.GetVariable(&v, path)) << path;
        return v.GetNumber();
    }

    std::shared_ptr<MemoryOpener> m_opener;
    MovieLoader m_loader;
    std::vector<std::string> m_log;
};

TEST_F(MovieRuntimeTest, ParseRefusesBrokenMovies)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"movie 1\n", "line 1: not a movie"},
        {"kmovie 1\nwobble\n", "line 2: unknown word"},
        {"kmovie 1\nclip a\n", "missing end of clip \"a\""},
        {"kmovie 1\nend\n", "end without a clip"},
        {"kmovie 1\nshape s width=abc\n", "bad value for \"width\""},
        {"kmovie 1\nscript\nvar a = 1;\n", "missing endscript"},
        {"kmovie 1\nclip c\nframes 2\nlabel 3 x\nend\n", "label needs a frame"},
        {"kmovie 1\ntext t text=\"open\n", "unclosed quote"},
        {"kmovie 1\nrate 0\n", "rate needs"},
    };
    for (const auto& c : cases) {
        // The definition and the error string are new for each case, so a message left from an
        // earlier text can't satisfy the search for this one.
        MovieDefinition def;
        std::string error;
        EXPECT_FALSE(MovieFormat::Parse(c.text, &def, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
    }
}

TEST_F(MovieRuntimeTest, CompressedMovieLoadsLikeItsTextAndDamageIsRefused)
{
    m_opener->Add("packed.gfx", MovieFormat::Compress(ScreenMovie));
    std::vector<std::uint8_t> damaged = MovieFormat::Compress(ScreenMovie);
    // Flipping all eight bits of one byte guarantees that the data differs from the original,
    // whatever value the byte had. The middle is used so that the damage falls away from both
    // ends.
    damaged[damaged.size() / 2] ^= 0xFF;
    m_opener->Add("damaged.gfx", damaged);
    std::vector<std::uint8_t> bomb = MovieFormat::Compress("kmovie 1\n");
    bomb[7] = 0x7F; // claims far more than the limit
    m_opener->Add("bomb.gfx", bomb);

    // The same loader call serves packed and plain files, so the format has to be recognised from
    // the content; both names end in ".gfx". Reading a text nested inside a clip shows that the
    // whole structure was restored.
    const auto view = Load("packed.gfx");
    ASSERT_TRUE(view);
    Value title;
    ASSERT_TRUE(view->GetVariable(&title, "_root.menu.title.text"));
    EXPECT_EQ(title.GetString(), "Hello");
    EXPECT_FALSE(Load("damaged.gfx"));
    EXPECT_FALSE(Load("bomb.gfx"));
    EXPECT_FALSE(Load("missing.gfx"));
    // The three failed loads must each leave something in the log. The size is asserted first
    // because back() on an empty vector is undefined.
    ASSERT_GE(m_log.size(), 3u);
    EXPECT_NE(m_log.back().find("missing.gfx"), std::string::npos);
}

TEST_F(MovieRuntimeTest, ValuesByPathPropertiesAndInvoke)
{
    const auto view = Load();
    ASSERT_TRUE(view);
    Value menu;
    ASSERT_TRUE(view->GetVariable(&menu, "_root.menu"));
    EXPECT_EQ(menu.GetType(), ValueType::DisplayObject);
    EXPECT_EQ(Number(*view, "_root.menu._x"), 10.0);
    // A path may leave out "_root": the first name is then looked up from the root as well. The
    // button has no width of its own in the movie text, so the 40 on the next line comes from its
    // face shape.
    EXPECT_EQ(Number(*view, "menu._totalframes"), 3.0);
    EXPECT_EQ(Number(*view, "_root.ok._width"), 40.0);

    Value missing;
    // A failed read returns false and leaves the value undefined. An empty step between two dots,
    // as in the second path, makes the whole path fail instead of being skipped over.
    EXPECT_FALSE(view->GetVariable(&missing, "_root.nothing.here"));
    EXPECT_TRUE(missing.IsUndefined());
    EXPECT_FALSE(view->GetVariable(&missing, "_root..menu"));

    EXPECT_TRUE(view->SetVariable("_root.menu._x", Value::MakeNumber(33)));
    EXPECT_TRUE(view->SetVariable("_root.menu._visible", Value::MakeBool(false)));
    // The text "12" looks like a number but must come back as the string it was stored as.
    EXPECT_TRUE(view->SetVariable("_root.score", Value::MakeString("12")));
    EXPECT_EQ(Number(*view, "_root.menu._x"), 33.0);
    Value visible;
    view->GetVariable(&visible, "_root.menu._visible");
    EXPECT_FALSE(visible.GetBool());
    Value score;
    view->GetVariable(&score, "_root.score");
    EXPECT_EQ(score.GetString(), "12");

    DisplayInfo info;
    // The menu value was fetched before _x was changed to 33, yet it reports 33: it refers to the
    // live object and is not a snapshot of it.
    ASSERT_TRUE(menu.GetDisplayInfo(&info));
    EXPECT_EQ(info.x, 33.0);
    // The flags name the fields meant to be written, here y and alpha, and replace whatever the
    // read above left in them. Alpha uses the same scale as the script property, so 50 is read
    // back as 50 from _alpha.
    info.flags = DisplayInfo::HasY | DisplayInfo::HasAlpha;
    info.y = 7;
    info.alpha = 50;
    ASSERT_TRUE(menu.SetDisplayInfo(info));
    EXPECT_EQ(Number(*view, "_root.menu._y"), 7.0);
    EXPECT_EQ(Number(*view, "_root.menu._alpha"), 50.0);

    const Value args[] = {Value::MakeNumber(2), Value::MakeNumber(5)};
    Value result;
    EXPECT_TRUE(view->Invoke("sum", &result, args, 2));
    EXPECT_EQ(result.GetNumber(), 7.0);
    // The result still holds 7 from the call to sum. Reusing it shows that a failed call resets
    // the result to undefined, so a caller can't mistake an old answer for a new one.
    EXPECT_FALSE(view->Invoke("_root.nosuch", &result, nullptr, 0));
    EXPECT_TRUE(result.IsUndefined());

    // Objects and arrays made by the view, members and visitors.
    Value object;
    Value array;
    view->CreateObject(&object);
    view->CreateArray(&array);
    EXPECT_TRUE(object.SetMember("Host", Value::MakeString("alice")));
    EXPECT_TRUE(array.PushBack(object));
    EXPECT_TRUE(array.PushBack(Value::MakeNumber(3)));
    EXPECT_EQ(array.GetArraySize(), 2u);
    Value first;
    ASSERT_TRUE(array.GetElement(0, &first));
    Value host;
    ASSERT_TRUE(first.GetMember("Host", &host));
    EXPECT_EQ(host.GetString(), "alice");
    EXPECT_TRUE(first == object);
    std::vector<std::string> names;
    object.VisitMembers([&](const std::string& name, const Value&) { names.push_back(name); });
    EXPECT_EQ(names, std::vector<std::string>{"Host"});

    // A value outliving its view fails safely.
    Value keep = menu;
    const_cast<std::unique_ptr<MovieView>&>(view).reset();
    EXPECT_FALSE(keep.HasMember("_x"));
    EXPECT_FALSE(keep.SetMember("a", Value::MakeNumber(1)));
}

TEST_F(MovieRuntimeTest, GotoByLabelAndFrameRunsFrameActions)
{
    const auto view = Load();
    ASSERT_TRUE(view);
    Value menu;
    ASSERT_TRUE(view->GetVariable(&menu, "_root.menu"));
    EXPECT_EQ(Number(*view, "_root.menu._currentframe"), 1.0);
    // Jumping to a label runs the action of the frame it lands on before the call returns: "open"
    // is frame 3, whose action raises "opened" from unset to 1. No Advance is needed for that.
    EXPECT_TRUE(menu.GotoAndStop("open"));
    EXPECT_EQ(Number(*view, "_root.menu._currentframe"), 3.0);
    EXPECT_EQ(Number(*view, "_root.menu.opened"), 1.0);
    // Frames count from 1. The unsigned literal selects the overload that takes a frame number
    // instead of a label.
    EXPECT_TRUE(menu.GotoAndStop(1u));
    EXPECT_EQ(Number(*view, "_root.menu._currentframe"), 1.0);
    // An unknown label or a frame past the end leaves the clip where it is.
    Value answer;
    const Value unknown = Value::MakeString("nowhere");
    // Two results are separate here: Invoke returns true because the method exists and ran, while
    // the method's own answer is false because the label was not found.
    EXPECT_TRUE(menu.Invoke("gotoAndStop", &answer, &unknown, 1));
    EXPECT_FALSE(answer.GetBool());
    EXPECT_EQ(Number(*view, "_root.menu._currentframe"), 1.0);
    // Playing from a label moves on with the frames and wraps round.
    EXPECT_TRUE(menu.GotoAndPlay("open"));
    EXPECT_EQ(Number(*view, "_root.menu.opened"), 2.0);
    // At ten frames a second, 0.1 s is one frame. The clip stands on frame 3 of 3, so that step
    // takes it back to frame 1.
    view->Advance(0.1f);
    EXPECT_EQ(Number(*view, "_root.menu._currentframe"), 1.0);
}

TEST_F(MovieRuntimeTest, AdvanceRunsWholeFramesAtTheMovieRate)
{
    const auto view = Load();
    ASSERT_TRUE(view);
    // One frame lasts 0.1 s. The first 0.05 s gives no frame, but it is kept, so the second
    // completes one. Then 0.1 s adds one and 0.35 s adds three, giving 5. The 5 s step would be 50
    // frames but adds only 4, because a single call is capped. The negative and zero steps after
    // it add none, so the surplus time is dropped and not caught up later.
    const struct {
        float seconds;
        double counter;
    } steps[] = {{0.05f, 0}, {0.05f, 1}, {0.1f, 2}, {0.35f, 5}, {5.0f, 9}, {-1.0f, 9}, {0.0f, 9}};
    for (const auto& step : steps) {
        view->Advance(step.seconds);
        EXPECT_EQ(Number(*view, "_root.counter"), step.counter) << step.seconds;
    }
    // The view's own count must agree with the number of times the root's onEnterFrame ran, which
    // means one handler run for each frame.
    EXPECT_EQ(view->GetFrameCounter(), 9u);
}

// Keeps what each native call received so the test can look at it afterwards. It writes the result
// without a null check, so the view must supply a place for it even when the caller of Invoke
// passed null, as the three-argument call in the test does.
class RecordingHandler final : public FunctionHandler {
public:
    void Call(const Params& params) override
    {
        counts.push_back(params.argCount);
        userData = params.userData;
        // With no arguments there is no element 0 to read, so "first" keeps its earlier value.
        if (params.argCount > 0) {
            first = params.args[0];
        }
        *params.result = Value::MakeString("answer");
    }
    std::vector<std::uint32_t> counts;
    void* userData = nullptr;
    Value first;
};

// Plays both native roles with one object; the two Callback overloads are told apart by their
// parameters. Commands are stored as "name|arguments" so that one string comparison covers both
// parts.
class RecordingCallbacks final : public FSCommandHandler, public ExternalInterface {
public:
    void Callback(MovieView*, const char* command, const char* arguments) override
    {
        commands.push_back(std::string(command) + "|" + arguments);
    }
    void Callback(MovieView* movie, const char* method, const Value* args, std::uint32_t count) override
    {
        methods.push_back(method);
        argCount = count;
        // Calls back into the script while the script is still waiting for ExternalInterface.call
        // to return, so the view must allow nested calls. The first argument is the target object
        // and the second the name of its method; with fewer than two there is nobody to answer.
        if (count >= 2) {
            // Answer the movie through a method of the object it passed.
            const Value reply = Value::MakeNumber(42);
            args[0].Invoke(args[1].GetString(), nullptr, &reply, 1);
        }
        // Set during the callback, this becomes the value that ExternalInterface.call returns to
        // the script, which the test finds in _root.answer.
        movie->SetExternalInterfaceRetVal(Value::MakeString("ok"));
    }
    std::vector<std::string> commands;
    std::vector<std::string> methods;
    std::uint32_t argCount = 0;
};

TEST_F(MovieRuntimeTest, CallsFromScriptReachNativeFunctionsAndCallbacks)
{
    const auto view = Load();
    ASSERT_TRUE(view);
    auto handler = std::make_shared<RecordingHandler>();
    int tag = 0;
    Value function;
    view->CreateFunction(&function, handler, &tag);
    ASSERT_TRUE(function.IsFunction());
    // Storing the native function as a member makes it callable by path like a script function.
    // The handler and the tag must outlive the calls; both are locals of this test.
    ASSERT_TRUE(view->SetVariable("_root.native", function));
    Value result;
    ASSERT_TRUE(view->Invoke("_root.native", &result, nullptr, 0));
    EXPECT_EQ(result.GetString(), "answer");
    const Value three[] = {Value::MakeNumber(1), Value::MakeString("b"), Value::MakeBool(true)};
    ASSERT_TRUE(view->Invoke("_root.native", nullptr, three, 3));
    // The counts are kept in call order: the call without arguments first, then the one with
    // three.
    EXPECT_EQ(handler->counts, (std::vector<std::uint32_t>{0, 3}));
    EXPECT_EQ(handler->userData, &tag);
    EXPECT_EQ(handler->first.GetNumber(), 1.0);

    auto callbacks = std::make_shared<RecordingCallbacks>();
    view->SetFSCommandHandler(callbacks);
    view->SetExternalInterface(callbacks);
    m_opener->Add("calls.gfx", "kmovie 1\n");
    Value code;
    ASSERT_TRUE(view->SetVariable("_root.list", [&] {
        Value list;
        view->CreateObject(&list);
        return list;
    }()));
    Value evalResult;
    ASSERT_TRUE(view->GetVariable(&evalResult, "_root.list"));
    // The script side: fscommand and ExternalInterface.call with a target and a method name.
    ASSERT_TRUE(view->SetVariable("_root.list.onLength", Value()));
    // The pieces join into one line of script without breaks, so the semicolons are what separates
    // the statements. onLength must be assigned before ExternalInterface.call runs, because the
    // native side calls it before that returns.
    const char* script = "_root.list.onLength = function (n) { _root.list.length = n; };"
                         "fscommand('quit', 'now');"
                         "_root.answer = ExternalInterface.call('Matchmaking.requestLength', _root.list, 'onLength');";
    Value source = Value::MakeString(script);
    Value evalFunction;
    ASSERT_TRUE(view->GetVariable(&evalFunction, "_global.eval"));
    ASSERT_TRUE(view->Invoke("_global.eval", nullptr, &source, 1));
    EXPECT_EQ(callbacks->commands, std::vector<std::string>{"quit|now"});
    EXPECT_EQ(callbacks->methods, std::vector<std::string>{"Matchmaking.requestLength"});
    EXPECT_EQ(callbacks->argCount, 2u);
    // The 42 went from the native callback through onLength into the list, which shows that the
    // object passed out was the script's own object.
    EXPECT_EQ(Number(*view, "_root.list.length"), 42.0);
    Value answer;
    view->GetVariable(&answer, "_root.answer");
    EXPECT_EQ(answer.GetString(), "ok");
}

TEST_F(MovieRuntimeTest, ScriptsHaveNoFileProcessOrNetworkAccessAndErrorsAreReported)
{
    const auto view = Load();
    ASSERT_TRUE(view);
    // typeof gives "undefined" for a name that was never declared instead of throwing, so one
    // missing name can't end the probe early. Duktape.modSearch is different: it reads a member,
    // so the Duktape object itself must exist or the whole script would fail. A new host function
    // that scripts must not have needs its own entry here and in the expected text.
    const char* script = "_root.probe = [typeof require, typeof print, typeof Duktape.modSearch, typeof process,"
                         " typeof XMLHttpRequest, typeof alert].join(',');";
    Value source = Value::MakeString(script);
    ASSERT_TRUE(view->Invoke("_global.eval", nullptr, &source, 1));
    Value probe;
    view->GetVariable(&probe, "_root.probe");
    EXPECT_EQ(probe.GetString(), "undefined,undefined,undefined,undefined,undefined,undefined");

    Value bad = Value::MakeString("throw new Error('boom');");
    // An exception that leaves the script makes Invoke return false, and its message is kept in
    // the view's error list.
    EXPECT_FALSE(view->Invoke("_global.eval", nullptr, &bad, 1));
    ASSERT_FALSE(view->GetScriptErrors().empty());
    EXPECT_NE(view->GetScriptErrors().back().find("boom"), std::string::npos);
}

TEST_F(MovieRuntimeTest, DuplicateMovieClipCopiesTheClipAndItsMembers)
{
    const auto view = Load();
    ASSERT_TRUE(view);
    // The score is not in the movie text but added at run time, so finding it on the copy shows
    // that members are carried over as well as the layout.
    ASSERT_TRUE(view->SetVariable("_root.menu.score", Value::MakeNumber(9)));
    Value depth;
    ASSERT_TRUE(view->Invoke("_root.getNextHighestDepth", &depth, nullptr, 0));
    // The root holds three children, menu, ok and bar, so the next free depth is 3.
    EXPECT_EQ(depth.GetNumber(), 3.0);
    Value menu;
    view->GetVariable(&menu, "_root.menu");
    const Value args[] = {Value::MakeString("menu2"), depth, menu};
    Value copy;
    ASSERT_TRUE(menu.Invoke("duplicateMovieClip", &copy, args, 3));
    ASSERT_TRUE(copy.IsDisplayObject());
    EXPECT_EQ(Number(*view, "_root.menu2.score"), 9.0);
    EXPECT_EQ(Number(*view, "_root.menu2._x"), 10.0);
    Value title;
    ASSERT_TRUE(view->GetVariable(&title, "_root.menu2.title.text"));
    EXPECT_EQ(title.GetString(), "Hello");
    // The copy's own title, not the source's.
    Value sourceTitle;
    view->GetVariable(&sourceTitle, "_root.menu.title");
    Value copyTitle;
    view->GetVariable(&copyTitle, "_root.menu2.title");
    // The menu is also passed as the third argument and has a member named title. The copy must
    // still end up with its own title object, or changing one clip's text would change the
    // other's.
    EXPECT_FALSE(sourceTitle == copyTitle);
    // Removing it takes its name away and leaves old references harmless.
    ASSERT_TRUE(copy.Invoke("removeMovieClip", nullptr, nullptr, 0));
    Value gone;
    EXPECT_FALSE(view->GetVariable(&gone, "_root.menu2"));
    EXPECT_FALSE(copyTitle.SetText("x"));
    std::string text;
    EXPECT_FALSE(copyTitle.GetText(&text));
}

TEST_F(MovieRuntimeTest, FrozenScriptObjectsDoNotBreakTheDisplayTree)
{
    const auto view = Load();
    ASSERT_TRUE(view);
    // The order matters: the copy is made while its source is still there, then the title is
    // removed before the clip that holds it. The objects are frozen first, so the player can't add
    // or delete their script members while it changes the tree.
    Value source = Value::MakeString("Object.freeze(_root.menu); Object.freeze(_root.menu.title); Object.freeze(_root);"
                                     "_root.menu.duplicateMovieClip('copy', 10);"
                                     "_root.menu.title.removeMovieClip(); _root.menu.removeMovieClip();");
    view->Invoke("_global.eval", nullptr, &source, 1);
    // Root, ok and its face, bar, and the copy with its title; the frozen objects keep their stale members.
    EXPECT_EQ(view->GetDisplayObjectCount(), 6u);
    EXPECT_FALSE(view->GetScriptErrors().empty());
    Value title;
    // The path still resolves through the stale member, but the object behind it is gone, so
    // reading its text must fail.
    ASSERT_TRUE(view->GetVariable(&title, "_root.menu.title"));
    std::string text;
    EXPECT_FALSE(title.GetText(&text));
    // Nothing is asserted about the picture; advancing and drawing just have to get through a tree
    // whose script side no longer matches it.
    view->Advance(1.0f);
    PixelBufferRenderer target(200, 100);
    view->Display(target);
}

// Translates only text that starts with "$" and puts the field's name in front, so the result
// shows both which field asked and which key it had. For the field "label", "$greeting" becomes
// "label:greeting".
class PrefixTranslator final : public Translator {
public:
    bool Translate(const std::string& instanceName, const std::string& text, std::string* result) override
    {
        // rfind with position 0 can match only at the very start, so a "$" later in the text
        // doesn't count. Returning false leaves the text as it is, which is why "plain" stays
        // "plain".
        if (text.rfind("$", 0) != 0) {
            return false;
        }
        *result = instanceName + ":" + text.substr(1);
        return true;
    }
};

TEST_F(MovieRuntimeTest, TranslatorSeesTextWhenItIsCreatedAndChanged)
{
    // The translator must be in place before the load, because the field's first text is
    // translated when the field is created.
    m_loader.SetTranslator(std::make_shared<PrefixTranslator>());
    m_opener->Add("loc.gfx", "kmovie 1\ntext label text=\"$greeting\"\n");
    const auto view = Load("loc.gfx");
    ASSERT_TRUE(view);
    Value label;
    ASSERT_TRUE(view->GetVariable(&label, "_root.label"));
    std::string text;
    ASSERT_TRUE(label.GetText(&text));
    EXPECT_EQ(text, "label:greeting");
    ASSERT_TRUE(label.SetText("$bye"));
    label.GetText(&text);
    EXPECT_EQ(text, "label:bye");
    ASSERT_TRUE(label.SetText("plain"));
    label.GetText(&text);
    EXPECT_EQ(text, "plain");
    // The plain text is derived from the markup: the entity becomes "&", and the closing paragraph
    // and the line break give one newline each. htmlText still returns the markup exactly as it
    // was set.
    ASSERT_TRUE(label.SetTextHTML("<p>a &amp; b</p><br>c"));
    label.GetText(&text);
    EXPECT_EQ(text, "a & b\n\nc");
    Value html;
    view->GetVariable(&html, "_root.label.htmlText");
    EXPECT_EQ(html.GetString(), "<p>a &amp; b</p><br>c");
}

TEST_F(MovieRuntimeTest, MouseAndKeyEventsInClientPixelsWithNoBorderScaling)
{
    const auto view = Load();
    ASSERT_TRUE(view);
    // 200x100 stage in a 400x400 viewport, no border: scale 4, stage centred (x offset -200).
    view->SetViewport(400, 400, 0, 0, 400, 400);
    view->SetViewScaleMode(ScaleMode::NoBorder);
    view->SetViewAlignment(Alignment::Center);
    // The button's face spans stage (100,50)-(140,70): client ((100*4-200), 200)-(360, 280).
    const float insideX = 120.0f * 4.0f - 200.0f;
    const float insideY = 60.0f * 4.0f;
    InputEvent down;
    down.type = InputEvent::Type::MouseDown;
    down.x = insideX;
    down.y = insideY;
    InputEvent up = down;
    up.type = InputEvent::Type::MouseUp;
    EXPECT_TRUE(view->HandleEvent(down));
    EXPECT_TRUE(view->HandleEvent(up));
    InputEvent outside = down;
    // Client (10, 240) is stage (52.5, 60), below the menu's title and above the bar, so it hits
    // nothing and the event is reported as not handled. It must not add to the calls either, hence
    // the expected size of 2.
    outside.x = 10.0f;
    EXPECT_FALSE(view->HandleEvent(outside));
    Value calls;
    ASSERT_TRUE(view->GetVariable(&calls, "calls"));
    EXPECT_EQ(calls.GetArraySize(), 2u);
    Value last;
    calls.GetElement(1, &last);
    EXPECT_EQ(last.GetString(), "release");

    Value source = Value::MakeString(
        "var seen = []; Key.addListener({ onKeyDown: function () { seen.push(Key.getCode()); } });");
    ASSERT_TRUE(view->Invoke("_global.eval", nullptr, &source, 1));
    InputEvent key;
    key.type = InputEvent::Type::KeyDown;
    key.keyCode = KeyCode::Enter;
    EXPECT_TRUE(view->HandleEvent(key));
    Value isDown;
    const Value enter = Value::MakeNumber(KeyCode::Enter);
    // No key-up event was sent, so the key must still count as held after the listener has run.
    ASSERT_TRUE(view->Invoke("Key.isDown", &isDown, &enter, 1));
    EXPECT_TRUE(isDown.GetBool());
    Value seen;
    view->GetVariable(&seen, "seen");
    ASSERT_EQ(seen.GetArraySize(), 1u);
    Value code;
    seen.GetElement(0, &code);
    EXPECT_EQ(code.GetNumber(), 13.0);
}

TEST_F(MovieRuntimeTest, InputTextFieldTakesCharactersWhenFocused)
{
    m_opener->Add("input.gfx", "kmovie 1\ntext field width=100 height=20 input=1\n");
    const auto view = Load("input.gfx");
    ASSERT_TRUE(view);
    Value field;
    ASSERT_TRUE(view->GetVariable(&field, "_root.field"));
    // Characters go to the field that has focus, so this has to come before the events below.
    ASSERT_TRUE(view->Invoke("Selection.setFocus", nullptr, &field, 1));
    // The characters arrive as code points: h, i and é. The last one takes two bytes in UTF-8, C3
    // A9, so the backspace further down must remove a whole character; dropping a single byte
    // would leave broken text.
    for (const std::uint32_t c : {0x68u, 0x69u, 0xE9u}) {
        InputEvent event;
        event.type = InputEvent::Type::Char;
        event.charCode = c;
        EXPECT_TRUE(view->HandleEvent(event));
    }
    std::string text;
    field.GetText(&text);
    EXPECT_EQ(text, "hi\xC3\xA9");
    InputEvent backspace;
    backspace.type = InputEvent::Type::KeyDown;
    backspace.keyCode = KeyCode::Backspace;
    view->HandleEvent(backspace);
    field.GetText(&text);
    EXPECT_EQ(text, "hi");
}

TEST_F(MovieRuntimeTest, DisplayDrawsShapesAndTextWhereExpected)
{
    ASSERT_TRUE(m_loader.LoadFont("font.ttf"));
    const auto view = Load();
    ASSERT_TRUE(view);
    PixelBufferRenderer target(200, 100);
    target.Clear(Rgba{0, 0, 0, 255});
    view->SetViewport(200, 100, 0, 0, 200, 100);
    view->Display(target);

    // The two pixels lie at the centre of the button's face and of the bar. The third, (150, 90),
    // is level with the bar but to the right of its end at x 50.
    const Rgba red = target.GetPixel(120, 60);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    const Rgba blue = target.GetPixel(25, 90);
    EXPECT_EQ(blue.b, 255);
    EXPECT_EQ(target.GetPixel(150, 90).b, 0);

    // The title's glyphs are green and inside its field (stage x 10..160, y 5..35); nothing green elsewhere.
    int greenInside = 0;
    int greenOutside = 0;
    for (std::uint32_t y = 0; y < 100; ++y) {
        for (std::uint32_t x = 0; x < 200; ++x) {
            const Rgba p = target.GetPixel(x, y);
            // Counts only clearly green pixels, so faint glyph edges are left out. The limit of 40
            // checked below is kept low because the number of covered pixels depends on the font
            // that was loaded.
            if (p.g > 128 && p.r < 64 && p.b < 64) {
                (x >= 10 && x < 160 && y >= 5 && y < 35 ? greenInside : greenOutside)++;
            }
        }
    }
    EXPECT_GT(greenInside, 40);
    EXPECT_EQ(greenOutside, 0);

    // Hidden and transparent objects draw nothing.
    ASSERT_TRUE(view->SetVariable("_root.ok._visible", Value::MakeBool(false)));
    ASSERT_TRUE(view->SetVariable("_root.bar._alpha", Value::MakeNumber(0)));
    target.Clear(Rgba{0, 0, 0, 255});
    view->Display(target);
    EXPECT_EQ(target.GetPixel(120, 60).r, 0);
    EXPECT_EQ(target.GetPixel(25, 90).b, 0);
}

// Script calls that never end: each is stopped once it has run past the loader's time limit, one message
// names the movie and what was called, and the movie goes on (it advances, draws and answers calls).
TEST_F(MovieRuntimeTest, ScriptCallsThatNeverEndAreStoppedAndTheMovieGoesOn)
{
    struct Case {
        const char* name;
        const char* script;
        // Runs the call that loops.
        void (*trigger)(MovieView& view);
        const char* calledName;
    };
    // A press and a release at the centre of the button. With the viewport set to the stage size,
    // client and stage coordinates are the same. It captures nothing, which is what allows it to
    // be stored as the plain function pointer in the table.
    const auto click = [](MovieView& view) {
        InputEvent down;
        down.type = InputEvent::Type::MouseDown;
        down.x = 120.0f;
        down.y = 60.0f;
        InputEvent up = down;
        up.type = InputEvent::Type::MouseUp;
        view.HandleEvent(down);
        view.HandleEvent(up);
    };
    // Each case installs its loop by script and starts it by a different route into the script
    // engine. The catching handler must not be able to swallow the stop and carry on. In the frame
    // action case, 0.2 s takes the menu from frame 1 to frame 3, where the action loops. In the
    // eval case the message names the outer handler that the player called, not the inner
    // function.
    const Case cases[] = {
        {"a button handler", "_root.ok.onRelease = function () { for (;;) {} };", click, "'_root.ok.onRelease'"},
        {"a handler that catches what stops it",
         "_root.ok.onRelease = function () { for (;;) { try { for (;;) {} } catch (e) {} } };", click,
         "'_root.ok.onRelease'"},
        {"a function invoked by path", "_root.menu.spin = function () { while (true) {} };",
         [](MovieView& view) { view.Invoke("_root.menu.spin", nullptr, nullptr, 0); }, "'_root.menu.spin'"},
        {"a frame handler", "_root.menu.onEnterFrame = function () { var i = 0; while (i >= 0) { i++; } };",
         [](MovieView& view) { view.Advance(0.1f); }, "'_root.menu.onEnterFrame'"},
        {"a frame action", "_root.spinInAction = true; _root.menu.play();",
         [](MovieView& view) { view.Advance(0.2f); }, "'_root.menu frame 3 action'"},
        {"a key listener", "Key.addListener({ onKeyDown: function () { for (;;) {} } });",
         [](MovieView& view) {
             InputEvent key;
             key.type = InputEvent::Type::KeyDown;
             key.keyCode = KeyCode::Enter;
             view.HandleEvent(key);
         },
         "'the key listeners' onKeyDown'"},
        {"a function the handler runs through eval",
         "_root.menu.spin = function () { for (;;) {} };"
         "_root.ok.onRelease = function () { eval('_root.menu.spin()'); };",
         click, "'_root.ok.onRelease'"},
    };
    m_loader.SetScriptTimeLimit(50);
    ASSERT_TRUE(m_loader.LoadFont("font.ttf"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case has a view of its own, so a looping handler installed by one can't run in the
        // next.
        const auto view = Load();
        ASSERT_TRUE(view);
        view->SetViewport(200, 100, 0, 0, 200, 100);
        Value source = Value::MakeString(test.script);
        ASSERT_TRUE(view->Invoke("_global.eval", nullptr, &source, 1));
        // Cleared after the setup script so that exactly one log message must come from the
        // trigger.
        m_log.clear();
        const std::size_t errorsBefore = view->GetScriptErrors().size();

        test.trigger(*view);

        ASSERT_EQ(view->GetScriptErrors().size(), errorsBefore + 1);
        // This refers into the view's error list, so it is used before the Advance below, which
        // may add another error.
        const std::string& message = view->GetScriptErrors().back();
        EXPECT_NE(message.find("'screen.gfx'"), std::string::npos) << message;
        EXPECT_NE(message.find(test.calledName), std::string::npos) << message;
        EXPECT_NE(message.find("50 ms"), std::string::npos) << message;
        ASSERT_EQ(m_log.size(), 1u);
        EXPECT_EQ(m_log[0], message);

        // The movie goes on: calls return, frames run and the frame after it still draws.
        Value sum;
        const Value args[2] = {Value::MakeNumber(2), Value::MakeNumber(3)};
        ASSERT_TRUE(view->Invoke("sum", &sum, args, 2));
        EXPECT_EQ(sum.GetNumber(), 5.0);
        const double counter = Number(*view, "_root.counter");
        // In the frame handler case the endless handler runs again here and is stopped again,
        // which is why the errors were counted earlier. The root's own handler must still get its
        // turn in that frame.
        view->Advance(0.1f);
        EXPECT_GT(Number(*view, "_root.counter"), counter);
        PixelBufferRenderer target(200, 100);
        target.Clear(Rgba{0, 0, 0, 255});
        view->Display(target);
        EXPECT_EQ(target.GetPixel(120, 60).r, 255);
        EXPECT_EQ(target.GetPixel(25, 90).b, 255);
    }
}

// A movie whose own script never ends still makes a view; the script is stopped at the limit.
TEST_F(MovieRuntimeTest, AMovieScriptThatNeverEndsIsStopped)
{
    m_opener->Add("endless.gfx", "kmovie 1\nstage 100 100\nrate 10\nshape bar width=50 height=50 color=#ff0000\n"
                                 "script\nvar before = 1;\nfor (;;) {}\nendscript\n");
    // Must be set before Load, because the movie's script runs while the view is being made.
    m_loader.SetScriptTimeLimit(20);
    EXPECT_EQ(m_loader.GetScriptTimeLimit(), 20u);
    const auto view = Load("endless.gfx");
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetScriptErrors().size(), 1u);
    EXPECT_NE(view->GetScriptErrors()[0].find("'the movie's script' ran longer than 20 ms"), std::string::npos)
        << view->GetScriptErrors()[0];
    // What the script did before it was stopped is kept: the variable assigned ahead of the loop
    // can still be read.
    EXPECT_EQ(Number(*view, "before"), 1.0);
    // No limit given keeps the default.
    m_loader.SetScriptTimeLimit(0);
    EXPECT_EQ(m_loader.GetScriptTimeLimit(), DefaultScriptTimeLimitMilliseconds);
}

TEST(PixelBufferRendererTest, TranslucentQuadsBlendEachPixelOnce)
{
    // A square and a rotated square at half alpha: the pixels on the diagonal the two triangles share
    // get the same colour as the rest.
    for (const float angle : {0.0f, 0.5f}) {
        PixelBufferRenderer target(40, 40);
        target.Clear(Rgba{0, 0, 0, 255});
        Quad quad;
        const float c = std::cos(angle), s = std::sin(angle);
        const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
        for (int i = 0; i < 4; ++i) {
            // Turns each corner about the centre (20, 20). At angle 0 the corner (-10, -10) lands
            // on (10, 10) and the square covers 10 to 30 both ways.
            quad.x[i] = 20.0f + corners[i][0] * c - corners[i][1] * s;
            quad.y[i] = 20.0f + corners[i][0] * s + corners[i][1] * c;
        }
        quad.color[3] = 0.5f;
        target.BeginDisplay(0, 0, 40, 40);
        target.DrawQuad(quad);
        target.EndDisplay();
        // Samples along both diagonals, so it doesn't matter which one the quad is split on. The
        // farthest sample is about 7 pixels from the centre and the edges are 10 away, so the
        // samples stay inside at either angle. One half-strength blend over black gives 255 * 0.5,
        // rounded to 128; a second blend on the same pixel would give about 192.
        for (int d = -5; d <= 5; ++d) {
            const auto x = static_cast<std::uint32_t>(20 + d);
            EXPECT_EQ(target.GetPixel(x, x).r, 128) << angle << " " << d;
            EXPECT_EQ(target.GetPixel(x, static_cast<std::uint32_t>(20 - d)).r, 128) << angle << " " << d;
        }
        EXPECT_EQ(target.GetPixel(1, 1).r, 0);
    }
}

// The background colour is drawn at the strength the view is given; 0 draws none, values outside 0..1 are refused.
TEST_F(MovieRuntimeTest, BackgroundAlphaScalesTheBackgroundColourAndZeroDrawsNone)
{
    m_opener->Add("backdrop.gfx", "kmovie 1\nstage 100 100\nbackground #0000ff\n"
                                  "shape mark x=40 y=40 width=20 height=20 color=#ff0000\n");
    const auto view = Load("backdrop.gfx");
    ASSERT_TRUE(view);
    view->SetViewport(100, 100, 0, 0, 100, 100);
    PixelBufferRenderer target(100, 100);
    const auto draw = [&] {
        target.Clear(Rgba{0, 0, 0, 255});
        view->Display(target);
    };
    EXPECT_EQ(view->GetBackgroundAlpha(), 1.0f);
    draw();
    EXPECT_EQ(target.GetPixel(5, 5).b, 0xFF);
    view->SetBackgroundAlpha(0.5f);
    draw();
    // Half of 0xFF is about 0x80. The range around it leaves room for rounding and allows for
    // different ways of blending.
    EXPECT_GT(target.GetPixel(5, 5).b, 0x60);
    EXPECT_LT(target.GetPixel(5, 5).b, 0xA0);
    view->SetBackgroundAlpha(0.0f);
    // Refused means that the earlier value stays, not that the new one is clamped: clamping 2.0
    // would leave 1 here. NaN is listed because every ordered comparison with it is false, so a
    // check that only looks for "below 0 or above 1" would let it through.
    for (const float wrong : {-0.5f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
        view->SetBackgroundAlpha(wrong);
    EXPECT_EQ(view->GetBackgroundAlpha(), 0.0f);
    draw();
    EXPECT_EQ(target.GetPixel(5, 5).b, 0);
    // The shape covers 40 to 60 both ways and is still drawn at full strength, so the setting
    // affects the background alone.
    EXPECT_EQ(target.GetPixel(50, 50).r, 0xFF);
}

} // namespace
} // namespace Kestrum::Movie
