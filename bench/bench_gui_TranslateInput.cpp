// A menu screen's input translation for one frame: the eleven named UI actions (pressed and released), the two
// movement axes for four pads and the select and back sounds, with the game's "input.ini", a keyboard, a mouse
// and four connected pads at rest. The screen asks the input manager by binding name, as GUIScreen::TranslateInput
// does; the baselines walk the same devices and bindings with the binding lists resolved once (as if the
// manager took ids), and with those lists found by name in a std::unordered_map<std::string, int>.

#include "BenchConfigFolder.h"
#include "RatioReporter.h"

#include "core/events/GameEventManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/InputDeviceEnumerators.h"
#include "engine/input/InputManager.h"
#include "platform/flash/MovieLoader.h"
#include "platform/input/InputInjection.h"
#include "platform/input/PlatformInput.h"
#include "tests/platform/flash/MovieTestSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace Kestrum;

// The clip is empty, so the movie has nothing to draw; its listener counts key downs and ups,
// which gives any key event passed to the movie some script to run.
constexpr const char* BenchMovie = R"(kmovie 1
stage 1280 720
rate 30
clip thescreen
end
script
_root.keys = 0;
Key.addListener({ onKeyDown: function () { _root.keys++; }, onKeyUp: function () { _root.keys++; } });
endscript
)";

// A screen over the bench movie, read from text.
class BenchScreen final : public GUIScreen {
public:
    // Fills the base class's movie members from text in memory, so no movie file is needed.
    // Returns false if either the definition or its instance cannot be made.
    bool Load()
    {
        auto opener = std::make_shared<Movie::Test::MemoryOpener>();
        opener->Add("bench.gfx", BenchMovie);
        Movie::MovieLoader loader;
        loader.SetFileOpener(opener);
        m_movieDef = loader.CreateMovie("bench.gfx");
        if (!m_movieDef)
            return false;
        m_movie = m_movieDef->CreateInstance();
        return m_movie != nullptr;
    }
};

// The order matters: WalkResolved takes entries 0 and 1 as the select and back actions when it
// asks for the two sounds.
const char* const ActionNames[] = {"UI.Select",      "UI.Back",         "UI.Y",          "UI.Up",
                                   "UI.Down",        "UI.Left",         "UI.Right",      "UI.BumperLeft",
                                   "UI.BumperRight", "UI.TriggerLeft",  "UI.TriggerRight"};
// Must equal the number of names above, since the loops index ActionNames up to it.
constexpr int ActionCount = 11;

// Holds the lists in the order of ActionNames. Once Open has taken pointers into the actions
// vector, it must not be resized, or those pointers would dangle.
struct Resolved {
    std::vector<ButtonBindingList> actions;
    AxisBindingList movementX;
    AxisBindingList movementY;
};

// True at the first binding that answers on any device. With everything at rest nothing answers,
// so each call walks all devices and all bindings of the list, the longest path.
bool Answers(const InputManager& input, const ButtonBindingList& bindings, bool pressed)
{
    for (std::uint32_t d = 0; d < input.GetDeviceCount(); ++d) {
        const InputDevice& device = *input.GetDevice(d);
        for (const ButtonBinding& binding : bindings) {
            // Modifiers count only for a press; a release answers whatever modifier keys are held,
            // so letting go of the modifier first does not lose it.
            if (pressed ? device.WasButtonPressed(binding.code) && input.ModifiersMatch(binding.modifiers, false)
                        : device.WasButtonReleased(binding.code))
                return true;
        }
    }
    return false;
}

// Returns the first value that is not at rest among the axes of the devices with this id. The flag
// tells a resting axis (0, found) from a missing one (0, not found); it is only ever set here, so
// the caller must clear it first.
float AxisOf(const InputManager& input, const AxisBindingList& axes, std::uint32_t deviceId, bool& found)
{
    for (std::uint32_t d = 0; d < input.GetDeviceCount(); ++d) {
        const InputDevice& device = *input.GetDevice(d);
        if (device.GetDeviceId() != deviceId)
            continue;
        for (const std::int32_t axis : axes) {
            if (!device.HasAxis(axis))
                continue;
            found = true;
            const float value = device.GetAxisValue(axis);
            // A value this close to zero counts as rest, and the search goes on to the next axis,
            // so a resting axis does not hide a moving one bound later.
            if (std::fabs(value) >= 1.1920929e-07f)
                return value;
        }
    }
    return 0.0f;
}

// The screen's walk over resolved lists: the named actions, the movement of each pad, the two sounds.
int WalkResolved(const InputManager& input, const ButtonBindingList* const* actions, const AxisBindingList& x,
                 const AxisBindingList& y)
{
    // The sum gives the calls a result that the benchmarks pass to DoNotOptimize, so the walk
    // cannot be dropped as unused.
    int answers = 0;
    for (int i = 0; i < ActionCount; ++i) {
        answers += Answers(input, *actions[i], true);
        answers += Answers(input, *actions[i], false);
    }
    for (std::uint32_t deviceId = 0; deviceId < MaxPlayerDevices; ++deviceId) {
        bool found = false;
        const float valueX = AxisOf(input, x, deviceId, found);
        // An id without the X axis is skipped before Y is looked at, which saves a second walk
        // over the devices.
        if (!found)
            continue;
        const float valueY = AxisOf(input, y, deviceId, found);
        answers += valueX > 0.5f || valueY > 0.5f;
    }
    // The sounds ask again for the release of select and back, although the loop above already
    // did: 24 button queries a frame in all, 22 for the actions and 2 here.
    answers += Answers(input, *actions[0], false);
    answers += Answers(input, *actions[1], false);
    return answers;
}

struct Fixture {
    std::unique_ptr<Bench::ConfigFolder> folder;
    PlatformInput::ScopedInputInjection injection;
    BenchScreen screen;
    Resolved resolved;
    std::vector<const ButtonBindingList*> resolvedActions;
    std::unordered_map<std::string, int> byName;
    std::vector<std::string> names;

    // Sets up everything the three benchmarks share, outside the timed loops. The destructor still
    // runs after a failure, so a false return needs no clean-up by the caller.
    bool Open()
    {
        std::ifstream source(KESTRUM_SAMPLE_INPUT_INI, std::ios::binary);
        std::stringstream text;
        text << source.rdbuf();
        // A file that could not be opened also leaves the text empty, so this one test covers both
        // a missing and an empty file.
        if (text.str().empty())
            return false;
        // Written before the input manager is created, so that the bindings are in place for it to
        // read.
        folder = std::make_unique<Bench::ConfigFolder>("translate_input", nullptr, [&](const auto& config) {
            Bench::ConfigFolder::Write(config / "input.ini", text.str());
        });
        if (!GameEventManager::Create() || !InputManager::Create())
            return false;
        InputManager& input = *InputManager::GetInstance();
        DirectInputDeviceEnumerator keyboardAndMouse;
        XInputDeviceEnumerator pads;
        // The pads are injected as connected before the enumeration below, which can then find
        // them without any hardware; a default state has nothing pressed.
        for (std::uint32_t slot = 0; slot < MaxPlayerDevices; ++slot) {
            PlatformInput::InjectPadState(slot, PlatformInput::PadState());
            PlatformInput::InjectPadConnected(slot, true);
        }
        input.EnumerateDevices(keyboardAndMouse);
        input.EnumerateDevices(pads);
        input.ApplyDeadZones();
        // The input is the same for both ticks, so after the second no button counts as newly
        // pressed or released.
        input.Tick(1.0f / 60.0f, false);
        input.Tick(1.0f / 60.0f, false);
        // Four pads, the keyboard and the mouse. Any other number would change the work of each
        // walk and make the "6 devices" in the printed ratios untrue.
        if (input.GetDeviceCount() != 6 || !screen.Load())
            return false;
        input.SetActiveBindingPrefix(String("UI."));
        resolved.actions.resize(ActionCount);
        for (int i = 0; i < ActionCount; ++i) {
            // An action without a binding stops the set-up, so that no benchmark times a lookup
            // that finds nothing.
            if (!input.GetBindingButtons(String(ActionNames[i]), resolved.actions[i]))
                return false;
            // Kept as std::string so that the map benchmark times the lookup alone, not the
            // building of a key.
            names.emplace_back(ActionNames[i]);
            byName.emplace(ActionNames[i], i);
        }
        for (const ButtonBindingList& list : resolved.actions)
            resolvedActions.push_back(&list);
        return input.GetBindingAxes(String("UI.MovementX"), resolved.movementX) &&
               input.GetBindingAxes(String("UI.MovementY"), resolved.movementY);
    }
    // This body runs before the members are destroyed, so the managers go, in reverse order of
    // creation, while the injected pads and the config folder still exist.
    ~Fixture()
    {
        InputManager::Destroy();
        GameEventManager::Destroy();
    }
};

// Set by main before the benchmarks run and used by them without a check; it points at a local of
// main, which outlives the run.
Fixture* g_fixture = nullptr;

void BM_TranslateInput_ByName(benchmark::State& state)
{
    for (auto _ : state)
        g_fixture->screen.TranslateInput();
    benchmark::DoNotOptimize(g_fixture->screen.GetLastInputDevice());
}
BENCHMARK(BM_TranslateInput_ByName)->Unit(benchmark::kMicrosecond);

void BM_TranslateInput_ResolvedIds(benchmark::State& state)
{
    // The lists are already at hand, so this times the walk over devices and bindings alone, the
    // part that no faster name lookup could remove.
    const InputManager& input = *InputManager::GetInstance();
    int answers = 0;
    for (auto _ : state)
        answers += WalkResolved(input, g_fixture->resolvedActions.data(), g_fixture->resolved.movementX,
                                g_fixture->resolved.movementY);
    benchmark::DoNotOptimize(answers);
}
BENCHMARK(BM_TranslateInput_ResolvedIds)->Unit(benchmark::kMicrosecond);

void BM_TranslateInput_UnorderedMap(benchmark::State& state)
{
    const InputManager& input = *InputManager::GetInstance();
    int answers = 0;
    const ButtonBindingList* actions[ActionCount] = {};
    for (auto _ : state) {
        // All eleven names are looked up anew in each iteration, as a screen asking by name would
        // do. The result of find is used without a check because Open put each of these names in
        // the map.
        for (int i = 0; i < ActionCount; ++i)
            actions[i] = &g_fixture->resolved.actions[g_fixture->byName.find(g_fixture->names[i])->second];
        answers += WalkResolved(input, actions, g_fixture->resolved.movementX, g_fixture->resolved.movementY);
    }
    benchmark::DoNotOptimize(answers);
}
BENCHMARK(BM_TranslateInput_UnorderedMap)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Opened before the benchmark library reads the arguments, so a failed set-up ends the program
    // with 1 whatever was asked for.
    Fixture fixture;
    if (!fixture.Open()) {
        std::fprintf(stderr, "bench_gui_TranslateInput: the input could not be set up\n");
        return 1;
    }
    g_fixture = &fixture;
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("Ratios (GUIScreen::TranslateInput by name / baseline; goal: under 20 us a frame):\n");
    // Both ratios divide the same by-name time, so they differ only by the cost of the map lookups
    // in the second baseline.
    reporter.PrintRatio("11 actions, 6 devices, resolved lists", "BM_TranslateInput_ByName",
                        "BM_TranslateInput_ResolvedIds");
    reporter.PrintRatio("11 actions, 6 devices, unordered_map", "BM_TranslateInput_ByName",
                        "BM_TranslateInput_UnorderedMap");
    return 0;
}
