#include "engine/gui/Flash.h"
#include "engine/gui/FxDelegate.h"
#include "engine/gui/GUIFile.h"
#include "engine/gui/GUITranslator.h"
#include "engine/gui/MatchmakingDataStore.h"

#include "core/loc/LocManager.h"
#include "core/settings/SettingsFileCache.h"
#include "platform/flash/MovieLoader.h"
#include "tests/engine/input/InputManagerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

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

class GuiBridgeTest : public Kestrum::Test::InputManagerFixture {
protected:
    void SetUp() override
    {
        StartInput(InputIni);
        WriteContent("Loc/English/locale.inix", "[Strings]\ntitle_text=Title\nok=OK\n");
        WriteContent("UI/Bridge.gfx", BridgeMovie);
        ASSERT_TRUE(LocManager::Create());
        m_loader.SetFileOpener(std::make_shared<GUIFileOpener>());
        m_loader.SetLog([this](const std::string& message) { m_log.push_back(message); });
    }
    void TearDown() override
    {
        m_view.reset();
        LocManager::Destroy();
        SettingsFileCache::Destroy();
        StopInput();
    }

    void WriteContent(const std::string& relative, const std::string& text) const
    {
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Content" / relative, text);
    }

    Movie::MovieView& View()
    {
        if (!m_view) {
            const std::shared_ptr<Movie::MovieDef> def = m_loader.CreateMovie("UI\\Bridge.gfx");
            EXPECT_TRUE(def);
            m_view = def->CreateInstance();
        }
        return *m_view;
    }

    Kestrum::Test::ScopedEnvironmentVariable m_lcAll{"LC_ALL", "en_GB.UTF-8"};
    Movie::MovieLoader m_loader;
    std::unique_ptr<Movie::MovieView> m_view;
    std::vector<std::string> m_log;
};

TEST_F(GuiBridgeTest, TranslatorLocalisesByPrefixAndShowsBoundKeys)
{
    GUITranslator translator;
    EXPECT_EQ(std::string(translator.GetAutoLocalizePrefix().CStr()), "$");
    EXPECT_EQ(translator.GetAutoLocalizePrefixLength(), 1u);
    translator.SetAutoLocalizePrefix(LocManager::GetInstance()->GetAutoLocalizePrefix());
    const std::string enter = std::string("[") + GetKeyName(KeyEnter).CStr() + "]";
    const std::string longText(100, 'x');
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
        if (c.changed) {
            EXPECT_EQ(result, c.expected) << c.text;
        }
    }

    // Without a prefix no text is taken for a key; the markers are still replaced.
    translator.SetAutoLocalizePrefix(String());
    std::string result;
    EXPECT_FALSE(translator.Translate("loc_title_text", "anything", &result));
    EXPECT_FALSE(translator.Translate("field", "plain", &result));
    EXPECT_FALSE(translator.Translate("", "", &result));
    ASSERT_TRUE(translator.Translate("field", "Press @UI.Select@", &result));
    EXPECT_EQ(result, "Press " + enter);
}

TEST_F(GuiBridgeTest, GuiFileReadsContentThroughTheFileManagerOnly)
{
    WriteContent("UI/data.txt", "0123456789abcdef");
    Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "secret.txt", "secret");
    GUIFile file("UI\\data.txt", 0, 0);
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ(std::string(file.GetFilePath()), "data.txt");
    EXPECT_FALSE(file.IsWritable());
    EXPECT_EQ(file.GetLength(), 16);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 10), 10);
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.BytesAvailable(), 6);
    EXPECT_EQ(file.Seek(-4, 2), 12);
    EXPECT_EQ(file.Read(buffer, 16), 4);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    EXPECT_EQ(file.Seek(2, 0), 2);
    EXPECT_EQ(file.SkipBytes(3), 3);
    EXPECT_EQ(file.LTell(), 5);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.Read(buffer, 1), -1);
    EXPECT_EQ(file.LSeek(0, 0), -1);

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

struct EventRecorder {
    void OnEvent(std::uint32_t count, const FlashValue* args)
    {
        counts.push_back(count);
        if (count > 1) {
            second = GetString(args[1]);
        }
    }
    std::vector<std::uint32_t> counts;
    String second;
};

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
    EXPECT_FALSE(flash.AddListener(String("_root.nothing"), String("onPress"), pressId));
    EXPECT_TRUE(flash.GetVariable(String("_root.callbacks")).IsUndefined());
    ASSERT_TRUE(flash.AddListener(String("_root.button"), String("onPress"), pressId));
    const FlashValue registry = flash.GetVariable(String("_root.callbacks"));
    ASSERT_TRUE(registry.IsObject());
    EXPECT_TRUE(registry.HasMember("evobj" + std::to_string(pressId)));
    flash.Invoke(String("_root.button.fire"));
    ASSERT_EQ(recorder.counts, std::vector<std::uint32_t>{3});
    EXPECT_EQ(std::string(recorder.second.CStr()), "two");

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
    flash.Invoke(String("_root.list.dispatch"));
    EXPECT_EQ(recorder.counts, (std::vector<std::uint32_t>{3, 0}));
    events->RemoveCallback(pressId, &recorder, &EventRecorder::OnEvent);
    events->RemoveCallback(changeId, &recorder, &EventRecorder::OnEvent);
}

TEST_F(GuiBridgeTest, ConversionsDumpsAndCopies)
{
    EXPECT_EQ(std::string(GetString(MakeNumber(3)).CStr()), "");
    EXPECT_EQ(GetInt(FlashValue::MakeNumber(-2.7)), -2);
    EXPECT_EQ(GetInt(FlashValue::MakeNumber(1e300)), INT32_MAX);
    EXPECT_FLOAT_EQ(GetNumber(MakeNumber(2.5f)), 2.5f);
    EXPECT_TRUE(GetBool(MakeBool(true)));
    FlashValue copied;
    {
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

    ASSERT_TRUE(View().SetVariable("_root.button.tag", MakeString("mine")));
    const FlashValue copy = flash.DuplicateClip(String("button"), String("button2"));
    ASSERT_TRUE(copy.IsDisplayObject());
    EXPECT_EQ(std::string(GetString(flash.GetVariable(String("_root.button2.tag"))).CStr()), "mine");
    EXPECT_EQ(GetInt(flash.GetVariable(String("_root.button2._x"))), 5);
    EXPECT_TRUE(flash.DuplicateClip(String("nothing"), String("x")).IsUndefined());
}

TEST_F(GuiBridgeTest, LobbyStoreAnswersTheListThroughExternalInterface)
{
    auto store = std::make_shared<MatchmakingDataStore>();
    auto delegate = std::make_shared<FxDelegate>();
    delegate->RegisterHandler(store);
    EXPECT_EQ(delegate->GetMethodCount(), 2u);
    View().SetExternalInterface(delegate);
    Flash flash(&View());
    const auto call = [&](const std::string& script) {
        FlashValue source = MakeString(script.c_str());
        ASSERT_TRUE(View().Invoke("_global.eval", nullptr, &source, 1)) << script;
    };
    call("ExternalInterface.call('Matchmaking.requestLength', _root.list, 'onLength');");
    EXPECT_EQ(GetInt(flash.GetVariable(String("_root.list.length"))), 0);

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
    ASSERT_NE(store->GetLobby(2), nullptr);
    EXPECT_EQ(store->GetLobby(3), nullptr);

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
        const char* range;
        std::uint32_t rows;
    } ranges[] = {{"-5, 1000", 3}, {"1.9, 2.2", 2}, {"2, 1", 0}, {"5, 9", 0}};
    for (const auto& r : ranges) {
        call("_root.list.rows = undefined;");
        call(std::string("ExternalInterface.call('Matchmaking.requestItemRange', ") + r.range +
             ", _root.list, 'onRows');");
        EXPECT_EQ(flash.GetVariable(String("_root.list.rows")).GetArraySize(), r.rows) << r.range;
    }
    call("_root.list.rows = undefined;");
    call("ExternalInterface.call('Matchmaking.requestItemRange', 2, 1, _root.list, 'onRows');");
    EXPECT_TRUE(flash.GetVariable(String("_root.list.rows")).IsUndefined());

    for (std::uint32_t i = 0; i < 300; ++i) {
        store->FormatLobbyRow(LobbyRecord());
    }
    call("ExternalInterface.call('Matchmaking.requestItemRange', 0, 302, _root.list, 'onRows');");
    EXPECT_EQ(flash.GetVariable(String("_root.list.rows")).GetArraySize(), MatchmakingDataStore::MaxRowsPerRequest);

    call("_root.answer = ExternalInterface.call('Matchmaking.unknown', _root.list, 'onLength');");
    EXPECT_TRUE(flash.GetVariable(String("_root.answer")).IsUndefined());
    store->Clear();
    call("ExternalInterface.call('Matchmaking.requestLength', _root.list, 'onLength');");
    EXPECT_EQ(GetInt(flash.GetVariable(String("_root.list.length"))), 0);
    delegate->UnregisterHandler(store);
    EXPECT_EQ(delegate->GetMethodCount(), 0u);
}

} // namespace
} // namespace Kestrum
