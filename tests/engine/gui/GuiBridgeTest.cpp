/*
 * Runs small movies from a temporary content folder and checks what crosses between their scripts
 * and the engine: translated text, file reads, callbacks raised as game events, converted values
 * and answers to script requests. The fixture starts input, writes the locale and movie files,
 * then creates the localisation manager and sets up the loader; the movie itself is loaded when a
 * test first asks for its view. Script calls travel through listeners or ExternalInterface into
 * engine objects, and tests read the outcome back from movie variables or from an event recorder.
 * Loader messages collect in a log shared by the test body, so tests clear it before comparing.
 */
#include "engine/gui/Flash.h"
#include "engine/gui/FxDelegate.h"
#include "engine/gui/GUIFile.h"
#include "engine/gui/GUITranslator.h"
#include "engine/gui/MatchmakingDataStore.h"

#include "core/files/FileManager.h"
#include "core/loc/LocManager.h"
#include "core/settings/SettingsFileCache.h"
#include "platform/flash/MovieLoader.h"
#include "tests/engine/input/InputManagerTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// UI.Select has a keyboard key and a pad button, while Pad.Only has a pad button alone. The
// translator test needs both kinds: a marker for UI.Select becomes "[key name]", and "@Pad.Only@x"
// becomes just "x" because there is no key to show.
constexpr const char* InputIni = "[InputButtonBindings]\n"
                                 "Enter=UI.Select\n"
                                 "XboxA=Pad.Only, UI.Select\n";

// A movie with a broadcaster (addListener), a component (addEventListener) and a list that asks the engine
// for its rows through ExternalInterface.
constexpr const char* BridgeMovie = R"(kmovie 1
stage 100 100
rate 30
clip button x=5
  shape face width=10 height=10 color=#ffffff
end
clip list
end
script
_root.button.listeners = [];
_root.button.addListener = function (o) { this.listeners.push(o); };
_root.button.fire = function () {
  for (var i = 0; i < this.listeners.length; i++) { this.listeners[i].onPress(1, 'two', true); }
};
_root.list.handlers = [];
_root.list.addEventListener = function (type, scope, name) { this.handlers.push({ type: type, scope: scope, name: name }); };
_root.list.dispatch = function () {
  for (var i = 0; i < this.handlers.length; i++) { var h = this.handlers[i]; h.scope[h.name](); }
};
_root.list.onLength = function (n) { this.length = n; };
_root.list.onRows = function (rows) { this.rows = rows; };
endscript
)";

// Gives a test running input, one locale with the keys title_text and ok, and the bridge movie on
// disk. Teardown releases these in the reverse direction, with the view going before the managers.
class GuiBridgeTest : public Kestrum::Test::InputManagerFixture {
protected:
    void SetUp() override
    {
        StartInput(InputIni);
        // Both content files are written before LocManager::Create and before a movie is
        // requested, so they are on disk when something looks for them.
        WriteContent("Loc/English/locale.inix", "[Strings]\ntitle_text=Title\nok=OK\n");
        WriteContent("UI/Bridge.gfx", BridgeMovie);
        ASSERT_TRUE(LocManager::Create());
        m_loader.SetFileOpener(std::make_shared<GUIFileOpener>());
        // The loader's messages land in m_log, which lets a test compare exact warning lines or
        // print the last one when a load fails.
        m_loader.SetLog([this](const std::string& message) { m_log.push_back(message); });
    }
    void TearDown() override
    {
        // The view goes first, while the localisation, settings and input objects set up around it
        // still exist.
        m_view.reset();
        LocManager::Destroy();
        SettingsFileCache::Destroy();
        StopInput();
    }

    // The path is relative to Data/Content in the temporary folder. A file written as
    // "UI/Bridge.gfx" is later opened as "UI\\Bridge.gfx", so the opener has to accept either
    // slash.
    void WriteContent(const std::string& relative, const std::string& text) const
    {
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Content" / relative, text);
    }

    // The first call loads the movie and later calls return the same instance, so variables set
    // through one call are still there in the next. A test that never calls this does not load the
    // bridge movie.
    Movie::MovieView& View()
    {
        if (!m_view) {
            const std::shared_ptr<Movie::MovieDef> def = m_loader.CreateMovie("UI\\Bridge.gfx");
            EXPECT_TRUE(def);
            m_view = def->CreateInstance();
        }
        return *m_view;
    }

    // As a member it is constructed before SetUp runs, so the locale is already in the environment
    // when LocManager is created. SetUp writes the strings under Loc/English to suit it.
    Kestrum::Test::ScopedEnvironmentVariable m_lcAll{"LC_ALL", "en_GB.UTF-8"};
    Movie::MovieLoader m_loader;
    std::unique_ptr<Movie::MovieView> m_view;
    std::vector<std::string> m_log;
};

// Translate looks for a localisation key in the instance name and in the text, and replaces
// @action@ markers in the text. Its return value says whether anything changed.
TEST_F(GuiBridgeTest, TranslatorLocalisesByPrefixAndShowsBoundKeys)
{
    GUITranslator translator;
    EXPECT_EQ(std::string(translator.GetAutoLocalizePrefix().CStr()), "$");
    EXPECT_EQ(translator.GetAutoLocalizePrefixLength(), 1u);
    // A new translator starts with "$"; the cases below need the manager's own prefix, under which
    // "loc_title_text" yields the key title_text.
    translator.SetAutoLocalizePrefix(LocManager::GetInstance()->GetAutoLocalizePrefix());
    const std::string enter = std::string("[") + GetKeyName(KeyEnter).CStr() + "]";
    // A hundred characters ahead of a marker check that long text is neither cut short nor keeps
    // its marker unreplaced.
    const std::string longText(100, 'x');
    // In the first row the instance name supplies the key, so the text "anything" is ignored. An
    // unknown action keeps its marker as written, and its closing @ must not pair with the next
    // opening one: "@NoSuchAction@ then @UI.Select@" still gets its second marker replaced. A lone
    // @ and "@@@" name no action and count as unchanged.
    const struct {
        const char* instance;
        std::string text;
        bool changed;
        std::string expected;
    } cases[] = {
        {"loc_title_text", "anything", true, "Title"},
        {"field", "loc_ok", true, "OK"},
        {"field", "plain", false, ""},
        {"field", "Press @UI.Select@ now", true, "Press " + enter + " now"},
        {"field", "@Pad.Only@x", true, "x"},
        {"field", "one @ sign", false, ""},
        {"field", "@NoSuchAction@ then @UI.Select@", true, "@NoSuchAction@ then " + enter},
        {"field", "@@@", false, ""},
        {"field", longText + "@UI.Select@", true, longText + enter},
    };
    for (const auto& c : cases) {
        std::string result;
        EXPECT_EQ(translator.Translate(c.instance, c.text, &result), c.changed) << c.text;
        // The result is compared just for changed text; for the other rows the return value is the
        // whole answer.
        if (c.changed) {
            EXPECT_EQ(result, c.expected) << c.text;
        }
    }

    // Without a prefix no text is taken for a key; the markers are still replaced.
    translator.SetAutoLocalizePrefix(String());
    std::string result;
    // An empty prefix stands at the start of any string, so these calls check that it switches key
    // lookup off instead of matching everything, even with an empty name and text.
    EXPECT_FALSE(translator.Translate("loc_title_text", "anything", &result));
    EXPECT_FALSE(translator.Translate("field", "plain", &result));
    EXPECT_FALSE(translator.Translate("", "", &result));
    ASSERT_TRUE(translator.Translate("field", "Press @UI.Select@", &result));
    EXPECT_EQ(result, "Press " + enter);
}

// Covers reading, seeking and closing a GUIFile, then paths that must not open. Failure shows as
// -1 from the reading and seeking calls and as false from IsValid and Flush.
TEST_F(GuiBridgeTest, GuiFileReadsContentThroughTheFileManagerOnly)
{
    WriteContent("UI/data.txt", "0123456789abcdef");
    // This file really exists, one level above Content, so a refusal below cannot be put down to a
    // missing file.
    Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "secret.txt", "secret");
    GUIFile file("UI\\data.txt", 0, 0);
    ASSERT_TRUE(file.IsValid());
    // The reported path is the file name without its folder.
    EXPECT_EQ(std::string(file.GetFilePath()), "data.txt");
    EXPECT_FALSE(file.IsWritable());
    EXPECT_EQ(file.GetLength(), 16);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 10), 10);
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.BytesAvailable(), 6);
    // Origin 2 counts from the end: 16 - 4 = 12. The next read asks for 16 bytes but 4 remain, so
    // it returns 4 with "cdef" instead of failing.
    EXPECT_EQ(file.Seek(-4, 2), 12);
    EXPECT_EQ(file.Read(buffer, 16), 4);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    EXPECT_EQ(file.Seek(2, 0), 2);
    // Skipping moves on from the current position: 2 + 3 = 5, which LTell reports.
    EXPECT_EQ(file.SkipBytes(3), 3);
    EXPECT_EQ(file.LTell(), 5);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.Read(buffer, 1), -1);
    EXPECT_EQ(file.LSeek(0, 0), -1);

    // The last two paths both lead to Data/secret.txt; the third steps into UI and then up twice.
    // They must look the same to a caller as the missing file.
    for (const char* path : {"UI\\missing.txt", "..\\secret.txt", "UI\\..\\..\\secret.txt"}) {
        GUIFile refused(path, 0, 0);
        EXPECT_FALSE(refused.IsValid()) << path;
        EXPECT_EQ(refused.Read(buffer, 1), -1) << path;
        EXPECT_EQ(refused.BytesAvailable(), -1) << path;
        EXPECT_FALSE(refused.Flush()) << path;
    }
    // A movie naming an image outside the game folders does not load.
    WriteContent("UI/Escape.gfx", "kmovie 1\nimage stolen src=\"..\\..\\secret.txt\"\n");
    EXPECT_FALSE(m_loader.CreateMovie("UI\\Escape.gfx"));
}

// Keeps the argument count of each call in order, so one recorder can serve several events and
// still show which came first. It must outlive its callbacks, since it is registered by address.
struct EventRecorder {
    void OnEvent(std::uint32_t count, const FlashValue* args)
    {
        counts.push_back(count);
        // An event may arrive with no arguments, so args[1] is read only when it exists. Otherwise
        // second keeps the text of an earlier call.
        if (count > 1) {
            second = GetString(args[1]);
        }
    }
    std::vector<std::uint32_t> counts;
    String second;
};

// Follows a script callback through the registry object at _root.callbacks to the typed game event
// whose id it was registered with.
TEST_F(GuiBridgeTest, ScriptEventsBecomeGameEvents)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t pressId = events->RegisterTypedEvent<std::uint32_t, const FlashValue*>(String("Test.Press"));
    const std::int32_t changeId = events->RegisterTypedEvent<std::uint32_t, const FlashValue*>(String("Test.Change"));
    ASSERT_GE(pressId, 0);
    EventRecorder recorder;
    ASSERT_TRUE(events->AddCallback(pressId, &recorder, &EventRecorder::OnEvent));
    ASSERT_TRUE(events->AddCallback(changeId, &recorder, &EventRecorder::OnEvent));

    Flash flash(&View());
    // A target that does not exist is refused before the registry is made, so _root.callbacks must
    // still be undefined afterwards.
    EXPECT_FALSE(flash.AddListener(String("_root.nothing"), String("onPress"), pressId));
    EXPECT_TRUE(flash.GetVariable(String("_root.callbacks")).IsUndefined());
    ASSERT_TRUE(flash.AddListener(String("_root.button"), String("onPress"), pressId));
    const FlashValue registry = flash.GetVariable(String("_root.callbacks"));
    ASSERT_TRUE(registry.IsObject());
    EXPECT_TRUE(registry.HasMember("evobj" + std::to_string(pressId)));
    // The movie's fire function passes 1, 'two' and true, so the event arrives with a count of 3
    // and "two" as its second argument.
    flash.Invoke(String("_root.button.fire"));
    ASSERT_EQ(recorder.counts, std::vector<std::uint32_t>{3});
    EXPECT_EQ(std::string(recorder.second.CStr()), "two");

    // Three registrations for one event type check that a later one adds to the registry and
    // leaves the earlier entries, named "ev" plus the id, in place.
    ASSERT_TRUE(flash.AddEventListener(String("_root.list"), String("change"), 7));
    ASSERT_TRUE(flash.AddEventListener(String("_root.list"), String("change"), 12));
    ASSERT_TRUE(flash.AddEventListener(String("_root.list"), String("change"), changeId));
    std::vector<std::string> members;
    flash.GetVariable(String("_root.callbacks")).VisitMembers([&](const std::string& name, const FlashValue&) {
        members.push_back(name);
    });
    EXPECT_NE(std::find(members.begin(), members.end(), "ev7"), members.end());
    EXPECT_NE(std::find(members.begin(), members.end(), "ev12"), members.end());
    EXPECT_EQ(flash.GetVariable(String("_root.callbacks")).GetType(), Movie::ValueType::Object);
    // The list calls its handlers without arguments. The recorder hears this once, through
    // changeId, which appends a 0 after the 3 from the button.
    flash.Invoke(String("_root.list.dispatch"));
    EXPECT_EQ(recorder.counts, (std::vector<std::uint32_t>{3, 0}));
    // The recorder is a local, so its callbacks are removed before it goes out of scope.
    events->RemoveCallback(pressId, &recorder, &EventRecorder::OnEvent);
    events->RemoveCallback(changeId, &recorder, &EventRecorder::OnEvent);
}

// Checks the conversion helpers on mismatched and extreme values, the text form of dumped values,
// and the copying of a clip at run time.
TEST_F(GuiBridgeTest, ConversionsDumpsAndCopies)
{
    // A number is not turned into text: reading it as a string gives an empty string, not "3".
    EXPECT_EQ(std::string(GetString(MakeNumber(3)).CStr()), "");
    // Fractions are dropped toward zero, so -2.7 gives -2 and not -3, and a value beyond the
    // integer range stops at INT32_MAX.
    EXPECT_EQ(GetInt(FlashValue::MakeNumber(-2.7)), -2);
    EXPECT_EQ(GetInt(FlashValue::MakeNumber(1e300)), INT32_MAX);
    EXPECT_FLOAT_EQ(GetNumber(MakeNumber(2.5f)), 2.5f);
    EXPECT_TRUE(GetBool(MakeBool(true)));
    FlashValue copied;
    {
        // The source string is changed and then destroyed, so the value passes the check below
        // only if it holds its own text.
        String text("temporary");
        copied = MakeString(text);
        text = String("changed");
    }
    EXPECT_EQ(std::string(GetString(copied).CStr()), "temporary");

    Flash flash(&View());
    FlashValue array;
    View().CreateArray(&array);
    array.PushBack(MakeNumber(1));
    array.PushBack(MakeString("a"));
    String dump;
    // The last argument is the depth still allowed. With 1 the elements are written out, numbers
    // with six decimals and strings in quotes; with 0, as in the next dump, the array shrinks to
    // "[...]".
    DumpFlashValue(dump, array, 0, 1);
    EXPECT_EQ(std::string(dump.CStr()), "[\n\t0: 1.000000,\n\t1: \"a\",\n]\n");
    EXPECT_EQ(std::string(flash.DumpValue(array, 0).CStr()), "[...]");
    const struct {
        FlashValue value;
        const char* text;
    } plain[] = {{MakeBool(false), "false"}, {FlashValue::MakeNull(), "null"}, {FlashValue(), "unknown"}};
    for (const auto& c : plain) {
        EXPECT_EQ(std::string(flash.DumpValue(c.value, 3).CStr()), c.text);
    }
    EXPECT_EQ(std::string(flash.DumpRoot(0).CStr()), "_root: {...}");

    // The tag is set at run time, before the copy is made, so finding it on button2 shows that
    // script members are carried over as well as placed properties such as _x, which is 5 in the
    // movie.
    ASSERT_TRUE(View().SetVariable("_root.button.tag", MakeString("mine")));
    const FlashValue copy = flash.DuplicateClip(String("button"), String("button2"));
    ASSERT_TRUE(copy.IsDisplayObject());
    EXPECT_EQ(std::string(GetString(flash.GetVariable(String("_root.button2.tag"))).CStr()), "mine");
    EXPECT_EQ(GetInt(flash.GetVariable(String("_root.button2._x"))), 5);
    EXPECT_TRUE(flash.DuplicateClip(String("nothing"), String("x")).IsUndefined());
}

// A script names a method, an object and a callback; the delegate passes the request to the store,
// and the answer comes back as a call to that callback, which saves it on the list.
TEST_F(GuiBridgeTest, LobbyStoreAnswersTheListThroughExternalInterface)
{
    auto store = std::make_shared<MatchmakingDataStore>();
    auto delegate = std::make_shared<FxDelegate>();
    delegate->RegisterHandler(store);
    EXPECT_EQ(delegate->GetMethodCount(), 2u);
    View().SetExternalInterface(delegate);
    Flash flash(&View());
    // Runs a line of script through the movie's own eval. A failed ASSERT_TRUE here leaves just
    // the lambda, so the test body goes on.
    const auto call = [&](const std::string& script) {
        FlashValue source = MakeString(script.c_str());
        ASSERT_TRUE(View().Invoke("_global.eval", nullptr, &source, 1)) << script;
    };
    call("ExternalInterface.call('Matchmaking.requestLength', _root.list, 'onLength');");
    EXPECT_EQ(GetInt(flash.GetVariable(String("_root.list.length"))), 0);

    // Difficulty and the player limit are left at the record's defaults, which is where "Normal"
    // and the 4 in "2/4" come from below.
    for (std::uint32_t i = 0; i < 3; ++i) {
        LobbyRecord record;
        record.hostName = String(("host" + std::to_string(i)).c_str());
        record.playerCount = 2;
        record.level = 4 + i;
        record.versionMajor = 1;
        record.versionMinor = 0;
        record.versionBuild = 12;
        store->FormatLobbyRow(record);
    }
    call("ExternalInterface.call('Matchmaking.requestLength', _root.list, 'onLength');");
    EXPECT_EQ(GetInt(flash.GetVariable(String("_root.list.length"))), 3);
    // Three rows have the indices 0 to 2, so index 3 is already past the end and gives null.
    ASSERT_NE(store->GetLobby(2), nullptr);
    EXPECT_EQ(store->GetLobby(3), nullptr);

    // Both ends of a range are included: 0 to 0 asks for one row.
    call("ExternalInterface.call('Matchmaking.requestItemRange', 0, 0, _root.list, 'onRows');");
    const FlashValue rows = flash.GetVariable(String("_root.list.rows"));
    ASSERT_EQ(rows.GetArraySize(), 1u);
    FlashValue row;
    rows.GetElement(0, &row);
    const struct {
        const char* member;
        const char* text;
    } members[] = {{"Host", "host0"}, {"Level", "4"}, {"Difficulty", "Normal"}, {"PlayerCount", "2/4"},
                   {"Version", "1.0.12"}};
    for (const auto& m : members) {
        EXPECT_EQ(std::string(GetString(GetFlashMember(row, String(m.member))).CStr()), m.text) << m.member;
    }

    // Ranges are cut to the rows that exist; a reversed range gets no answer.
    const struct {
        // With rows 0 to 2 present, "-5, 1000" is cut to all three, and "1.9, 2.2" loses its
        // fractions and becomes 1 to 2, two rows.
        const char* range;
        std::uint32_t rows;
    } ranges[] = {{"-5, 1000", 3}, {"1.9, 2.2", 2}, {"2, 1", 0}, {"5, 9", 0}};
    for (const auto& r : ranges) {
        // Clears the previous answer, so that rows left by an earlier range cannot pass for this
        // one's.
        call("_root.list.rows = undefined;");
        call(std::string("ExternalInterface.call('Matchmaking.requestItemRange', ") + r.range +
             ", _root.list, 'onRows');");
        EXPECT_EQ(flash.GetVariable(String("_root.list.rows")).GetArraySize(), r.rows) << r.range;
    }
    // A size of 0 does not tell an empty answer from none. Here rows must stay undefined, which
    // shows that the callback was not called.
    call("_root.list.rows = undefined;");
    call("ExternalInterface.call('Matchmaking.requestItemRange', 2, 1, _root.list, 'onRows');");
    EXPECT_TRUE(flash.GetVariable(String("_root.list.rows")).IsUndefined());

    // 3 + 300 makes 303 rows, so 0 to 302 asks for all of them and the answer stops at
    // MaxRowsPerRequest.
    for (std::uint32_t i = 0; i < 300; ++i) {
        store->FormatLobbyRow(LobbyRecord());
    }
    call("ExternalInterface.call('Matchmaking.requestItemRange', 0, 302, _root.list, 'onRows');");
    EXPECT_EQ(flash.GetVariable(String("_root.list.rows")).GetArraySize(), MatchmakingDataStore::MaxRowsPerRequest);

    call("_root.answer = ExternalInterface.call('Matchmaking.unknown', _root.list, 'onLength');");
    EXPECT_TRUE(flash.GetVariable(String("_root.answer")).IsUndefined());
    // With a fallback, a name nobody announced reaches it with the name and the arguments.
    std::vector<std::string> unknown;
    delegate->SetFallbackHandler([&](const String& name, const FxDelegateArgs& args) {
        // The count leaves out the method name: a call with 1 and 2 after the name records "/2".
        unknown.push_back(std::string(name.CStr()) + "/" + std::to_string(args.argCount));
        EXPECT_EQ(args.handler, nullptr);
    });
    call("ExternalInterface.call('Matchmaking.unknown', 1, 2);");
    // A registered method must bypass the fallback, so the list of unknown names still has one
    // entry after this call.
    call("ExternalInterface.call('Matchmaking.requestLength', _root.list, 'onLength');");
    EXPECT_EQ(unknown, std::vector<std::string>{"Matchmaking.unknown/2"});
    // The fallback holds the local vector by reference, so it is removed while the vector still
    // exists.
    delegate->SetFallbackHandler(nullptr);
    store->Clear();
    call("ExternalInterface.call('Matchmaking.requestLength', _root.list, 'onLength');");
    EXPECT_EQ(GetInt(flash.GetVariable(String("_root.list.length"))), 0);
    delegate->UnregisterHandler(store);
    EXPECT_EQ(delegate->GetMethodCount(), 0u);
}

// Scripts and screens may look up the same absent member each frame; the warning is tied to the
// object and the member name together, so repeats stay silent.
TEST_F(GuiBridgeTest, AMemberMissedEveryFrameIsReportedOncePerPath)
{
    Flash flash(&View());
    const FlashValue button = flash.GetVariable(String("_root.button"));
    const FlashValue list = flash.GetVariable(String("_root.list"));
    FlashValue plain;
    View().CreateObject(&plain);
    // Drops whatever loading and the lookups above logged, leaving the loop's own warnings to
    // compare.
    m_log.clear();
    for (int frame = 0; frame < 50; ++frame) {
        EXPECT_TRUE(GetFlashMember(button, String("label")).IsUndefined());
        // The shape face exists, so it must add no warning.
        GetFlashMember(button, String("face"));
        GetFlashMember(list, String("label"));
        GetFlashMember(plain, String("index"));
        // The inner lookup misses 'panel' and is reported; the outer one then asks an undefined
        // value for 'health', which is not reported, as with the plain undefined value on the next
        // line.
        GetFlashMember(GetFlashMember(button, String("panel")), String("health"));
        GetFlashMember(FlashValue(), String("anything"));
    }
    EXPECT_EQ(m_log, (std::vector<std::string>{
                         "Warning: movie 'UI\\Bridge.gfx': '_root.button' has no member 'label'",
                         "Warning: movie 'UI\\Bridge.gfx': '_root.list' has no member 'label'",
                         "Warning: movie 'UI\\Bridge.gfx': 'an object' has no member 'index'",
                         "Warning: movie 'UI\\Bridge.gfx': '_root.button' has no member 'panel'",
                     }));
    // A clip made under the same name later is another object: its miss is reported again.
    const FlashValue copy = flash.DuplicateClip(String("button"), String("button2"));
    m_log.clear();
    GetFlashMember(copy, String("label"));
    GetFlashMember(copy, String("label"));
    EXPECT_EQ(m_log,
              std::vector<std::string>{"Warning: movie 'UI\\Bridge.gfx': '_root.button2' has no member 'label'"});

    // A movie missing members without end stops being reported, with one line that says so.
    m_log.clear();
    for (int name = 0; name < 1500; ++name) {
        GetFlashMember(copy, String(("m" + std::to_string(name)).c_str()));
    }
    // The limit of 1000 covers the movie's whole life, and clearing m_log does not reset it. Four
    // warnings from the loop and one for button2 are already spent, so 995 new names are reported,
    // followed by the closing line: 996 in all.
    ASSERT_EQ(m_log.size(), 1000u - 5u + 1u);
    EXPECT_EQ(m_log.back(), "Warning: movie 'UI\\Bridge.gfx': more members are missing; they are not reported");
}

// The Read functions return false and leave the output alone when a value is absent or of the
// wrong type, unlike the Get functions, which return a converted or default value.
TEST_F(GuiBridgeTest, MissingUndefinedOrMistypedEventValuesChangeNothing)
{
    FlashValue object;
    View().CreateObject(&object);
    object.SetMember("name", MakeString("Ann"));
    // A member that exists but holds undefined must be treated like one that is missing.
    object.SetMember("nothing", FlashValue());
    const FlashValue args[] = {MakeString("text"), MakeNumber(3), FlashValue::MakeNumber(2.5), MakeBool(true),
                               FlashValue(), FlashValue::MakeNull(), object,
                               FlashValue::MakeNumber(std::numeric_limits<double>::quiet_NaN()),
                               FlashValue::MakeNumber(4e9)};
    const std::uint32_t count = static_cast<std::uint32_t>(std::size(args));
    // Which reads take each argument: string, int, number, bool.
    const struct {
        std::uint32_t index;
        bool present;
        bool string;
        bool integer;
        bool number;
        bool boolean;
    } cases[] = {
        {0, true, true, false, false, false},   {1, true, false, true, true, false},
        {2, true, false, false, true, false},   {3, true, false, false, false, true},
        {4, false, false, false, false, false}, {5, true, false, false, false, false},
        {6, true, false, false, false, false},  {7, true, false, false, false, false},
        {8, true, false, false, true, false},   {9, false, false, false, false, false},
    };
    // 2.5 is a number but no integer, and 4e9 is too big for 32 bits, so ReadFlashInt refuses it
    // where GetInt would clamp. NaN fails both numeric reads. Null counts as present though no
    // typed read takes it, while undefined at index 4 and index 9, past the end of nine arguments,
    // count as absent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        FlashValue value = MakeString("kept");
        EXPECT_EQ(ReadFlashArgument(count, args, c.index, value), c.present);
        // An absent argument leaves the string "kept" in value, which the typed reads below would
        // wrongly accept, so the row ends here.
        if (!c.present) {
            EXPECT_EQ(GetString(value), String("kept"));
            continue;
        }
        String text("kept");
        // No argument equals -7, so finding it afterwards proves that nothing was written. The
        // boolean starts false and its one valid argument is true, so comparing it with the
        // expected column does the same job.
        std::int32_t integer = -7;
        float number = -7.0f;
        bool boolean = false;
        EXPECT_EQ(ReadFlashString(value, text), c.string);
        EXPECT_EQ(ReadFlashInt(value, integer), c.integer);
        EXPECT_EQ(ReadFlashNumber(value, number), c.number);
        EXPECT_EQ(ReadFlashBool(value, boolean), c.boolean);
        EXPECT_EQ(text == String("kept"), !c.string);
        EXPECT_EQ(integer == -7, !c.integer);
        EXPECT_EQ(number == -7.0f, !c.number);
        EXPECT_EQ(boolean, c.boolean);
    }
    FlashValue unused = MakeString("kept");
    EXPECT_FALSE(ReadFlashArgument(0, nullptr, 0, unused));
    // Index 1 lies within the stated count of 3, so here the null array itself has to be noticed.
    EXPECT_FALSE(ReadFlashArgument(3, nullptr, 1, unused));
    FlashValue member;
    EXPECT_TRUE(ReadFlashMember(object, "name", member));
    EXPECT_EQ(GetString(member), String("Ann"));
    for (const char* name : {"nothing", "missing"}) {
        member = MakeString("kept");
        EXPECT_FALSE(ReadFlashMember(object, name, member)) << name;
        EXPECT_EQ(GetString(member), String("kept"));
    }
    EXPECT_FALSE(ReadFlashMember(MakeString("not an object"), "length", member));
    EXPECT_FALSE(ReadFlashMember(object, nullptr, member));
}

// A screen's movie built with the kit, read through the game's own file opener with the kit from the built UI
// package: the library path is found whatever its case and slashes, and a click by mouse or by Enter raises
// the bound game event once.
TEST_F(GuiBridgeTest, KitComponentsRaiseGameEventsThroughAddEventListener)
{
    // The package is mounted before the movie is created, because the movie's uses line names a
    // library inside it.
    ASSERT_TRUE(FileManager::GetInstance()->MountPackage(String(KESTRUM_CONTENT_DIR "/Data/PC_UI.sar")));
    // The clip ok covers x 100 to 200 and no covers 300 to 400, both from y 100 to 140, so the
    // clicks at (150, 120) and (350, 120) hit their centres.
    WriteContent("UI/Kit.gfx", "kmovie 1\nuses ui/lib/COMPONENTS.GFX\nstage 1280 720\n"
                               "clip ok x=100 y=100\n  shape face width=100 height=40\n"
                               "  text textField width=100 height=40\nend\n"
                               "clip no x=300 y=100\n  shape face width=100 height=40\nend\n"
                               "script\nComponents.button(_root.ok);\nComponents.button(_root.no);\n"
                               "_root.no.disabled = true;\nComponents.enableNavigation(_root);\nendscript\n");
    const std::shared_ptr<Movie::MovieDef> def = m_loader.CreateMovie("UI\\Kit.gfx");
    ASSERT_TRUE(def) << (m_log.empty() ? "" : m_log.back());
    const std::unique_ptr<Movie::MovieView> view = def->CreateInstance();
    ASSERT_TRUE(view->GetScriptErrors().empty()) << view->GetScriptErrors()[0];

    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t clickId = events->RegisterTypedEvent<std::uint32_t, const FlashValue*>(String("Test.KitClick"));
    EventRecorder recorder;
    ASSERT_TRUE(events->AddCallback(clickId, &recorder, &EventRecorder::OnEvent));
    Flash flash(view.get());
    // Both buttons raise the same event, so a click let through by the disabled one would show up
    // as an extra count.
    ASSERT_TRUE(flash.AddEventListener(String("_root.ok"), String("click"), clickId));
    ASSERT_TRUE(flash.AddEventListener(String("_root.no"), String("click"), clickId));
    EXPECT_FALSE(flash.AddEventListener(String("_root.missing"), String("click"), clickId));
    // Setting label on the component has to reach the text field inside the clip, which is where
    // it is read back.
    flash.GetMovie()->SetVariable("_root.ok.label", MakeString("OK"));
    EXPECT_EQ(GetString(flash.GetVariable(String("_root.ok.textField.text"))), String("OK"));

    const auto send = [&](Movie::InputEvent::Type type, float x, float y, std::uint32_t key) {
        Movie::InputEvent event;
        event.type = type;
        event.x = x;
        event.y = y;
        event.keyCode = key;
        view->HandleEvent(event);
    };
    send(Movie::InputEvent::Type::MouseDown, 150.0f, 120.0f, 0);
    send(Movie::InputEvent::Type::MouseUp, 150.0f, 120.0f, 0);
    EXPECT_EQ(recorder.counts, std::vector<std::uint32_t>{1});
    // Enter carries no useful position; it reaches ok because that button has the focus.
    send(Movie::InputEvent::Type::KeyDown, 0.0f, 0.0f, Movie::KeyCode::Enter);
    send(Movie::InputEvent::Type::KeyUp, 0.0f, 0.0f, Movie::KeyCode::Enter);
    EXPECT_EQ(recorder.counts, (std::vector<std::uint32_t>{1, 1}));
    // The disabled button neither clicks nor takes the focus, by mouse or by the arrows.
    send(Movie::InputEvent::Type::MouseDown, 350.0f, 120.0f, 0);
    send(Movie::InputEvent::Type::MouseUp, 350.0f, 120.0f, 0);
    EXPECT_TRUE(GetBool(flash.GetVariable(String("_root.ok.focused"))));
    // With no still disabled, Right has nowhere to go and the focus must stay on ok.
    send(Movie::InputEvent::Type::KeyDown, 0.0f, 0.0f, Movie::KeyCode::Right);
    EXPECT_EQ(recorder.counts, (std::vector<std::uint32_t>{1, 1}));
    EXPECT_TRUE(GetBool(flash.GetVariable(String("_root.ok.focused"))));
    events->RemoveCallback(clickId, &recorder, &EventRecorder::OnEvent);

    // A focus listener on "_global.Selection" hears each change with the old and the new focus.
    const std::int32_t focusId = events->RegisterTypedEvent<std::uint32_t, const FlashValue*>(String("Test.KitFocus"));
    EventRecorder focus;
    ASSERT_TRUE(events->AddCallback(focusId, &focus, &EventRecorder::OnEvent));
    ASSERT_TRUE(flash.AddListener(String("_global.Selection"), String("onSetFocus"), focusId));
    // Once enabled, no becomes a valid target for the same arrow key.
    view->SetVariable("_root.no.disabled", MakeBool(false));
    // Right is still held from the press above, so it is released first to make the next KeyDown a
    // new press.
    send(Movie::InputEvent::Type::KeyUp, 0.0f, 0.0f, Movie::KeyCode::Right);
    send(Movie::InputEvent::Type::KeyDown, 0.0f, 0.0f, Movie::KeyCode::Right);
    EXPECT_EQ(focus.counts, std::vector<std::uint32_t>{2});
    // The second argument is the newly focused clip, not text, so it reads as an empty string; the
    // focused flag below tells which clip it was.
    EXPECT_EQ(focus.second, String());
    EXPECT_TRUE(GetBool(flash.GetVariable(String("_root.no.focused"))));
    events->RemoveCallback(focusId, &focus, &EventRecorder::OnEvent);
}

} // namespace
} // namespace Kestrum
