#pragma once

#include "platform/flash/DisplayObject.h"
#include "platform/flash/MovieDefinition.h"
#include "platform/flash/MovieInterfaces.h"
#include "platform/flash/MovieLoader.h"
#include "platform/flash/Renderer.h"
#include "platform/flash/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Movie {

class ScriptContext;

// One playing instance of a movie: its display tree, its script engine, its viewport and its callbacks.
// Main thread only.
class MovieView {
public:
    ~MovieView();
    MovieView(const MovieView&) = delete;
    MovieView& operator=(const MovieView&) = delete;

    const MovieDefinition& GetDefinition() const { return *m_definition; }
    float GetFrameRate() const { return m_definition->frameRate; }

    // Values by dotted path from "_root" ("_root.menu.title", or "menu.title"); false when the path does not resolve.
    bool GetVariable(Value* out, const char* path) const;
    bool SetVariable(const char* path, const Value& value);
    // Calls the function at the path with its owner as "this"; false when there is none or it threw.
    bool Invoke(const char* path, Value* result, const Value* args, std::uint32_t count);

    void CreateObject(Value* out);
    void CreateArray(Value* out);
    void CreateString(Value* out, const char* text);
    // A script function that calls the handler with the user data.
    void CreateFunction(Value* out, std::shared_ptr<FunctionHandler> handler, void* userData);

    // The part of a buffer of (bufferWidth x bufferHeight) pixels the movie is shown in.
    void SetViewport(int bufferWidth, int bufferHeight, int x, int y, int width, int height);
    void SetViewScaleMode(ScaleMode mode);
    void SetViewAlignment(Alignment alignment);
    ScaleMode GetViewScaleMode() const { return m_scaleMode; }
    // Strength of the movie's background colour, 0 (none drawn) to 1 (as the movie gives it); other values keep
    // the old one.
    void SetBackgroundAlpha(float alpha);
    float GetBackgroundAlpha() const { return m_backgroundAlpha; }
    // Stage to viewport pixels.
    Matrix2D GetViewMatrix() const;

    // Moves the timeline on by whole frames of the movie's frame rate (at most four per call); returns the
    // seconds until the next frame is due.
    float Advance(float seconds);
    void Display(Renderer& renderer);
    // Key, character, mouse and focus events; true when the movie had a handler for it.
    bool HandleEvent(const InputEvent& event);

    void SetFSCommandHandler(std::shared_ptr<FSCommandHandler> handler) { m_fsCommand = std::move(handler); }
    void SetExternalInterface(std::shared_ptr<ExternalInterface> handler) { m_externalInterface = std::move(handler); }
    void SetExternalInterfaceRetVal(const Value& value);
    void SetUserData(void* userData) { m_userData = userData; }
    void* GetUserData() const { return m_userData; }

    // The frames run so far and the script errors met (also logged), for diagnostics and tests.
    std::uint64_t GetFrameCounter() const { return m_frameCounter; }
    const std::vector<std::string>& GetScriptErrors() const { return m_scriptErrors; }
    // How long one call into the movie's script may run before it is stopped.
    std::uint32_t GetScriptTimeLimit() const { return m_states.scriptTimeLimitMilliseconds; }
    std::size_t GetDisplayObjectCount() const;

    // Called by the script glue.
    DisplayObject* GetRootObject() const { return m_root.get(); }
    double GetPlayTimeMilliseconds() const { return m_playTime * 1000.0; }
    void ApplyTextFromScript(DisplayObject& object, const std::string& text, bool asHtml);
    void RenameFromScript(DisplayObject& object, const std::string& newName);
    bool GotoFrameFromScript(DisplayObject& clip, std::uint32_t frame, bool play);
    bool DuplicateFromScript(DisplayObject& source, const std::string& newName, std::int32_t depth, const Value& init,
                             Value* out);
    bool CreateEmptyFromScript(DisplayObject& parent, const std::string& name, std::int32_t depth, Value* out);
    void RemoveFromScript(DisplayObject& object);
    void LogFromScript(const std::string& message);
    void FSCommandFromScript(const std::string& command, const std::string& arguments);
    void ExternalCallFromScript(const std::string& method, const std::vector<Value>& args, Value* answer);
    bool SetFocusFromScript(DisplayObject* object);
    const DisplayObject* GetFocusObject() const { return m_focus.lock().get(); }
    void CallFunctionHandler(std::uint64_t id, const Value& thisValue, const std::vector<Value>& args, void* userData,
                             Value* result);
    void ReportScriptError(const std::string& message);
    // Logged only ("Warning: movie '<file>': <message>").
    void ReportWarning(const std::string& message);

private:
    friend class MovieDef;

    MovieView(std::shared_ptr<const MovieDefinition> definition, LoaderStates states);

    std::shared_ptr<DisplayObject> Instantiate(const DisplayDefinition& definition,
                                               std::shared_ptr<const DisplayDefinition> owned, DisplayObject* parent);
    void ApplyText(DisplayObject& object, const std::string& text, bool asHtml);
    Value ValueOf(const DisplayObject& object);
    void EnterFirstFrames(const std::shared_ptr<DisplayObject>& from);
    void RemoveObject(DisplayObject& object);
    bool GotoFrame(DisplayObject& clip, std::uint32_t frame, bool play);
    void RunFrameAction(DisplayObject& clip);
    void StepFrame();
    void CollectObjects(const std::shared_ptr<DisplayObject>& from, std::vector<std::shared_ptr<DisplayObject>>& out);
    std::shared_ptr<DisplayObject> FindHit(const std::shared_ptr<DisplayObject>& object, const Matrix2D& parentMatrix,
                                           float stageX, float stageY);
    std::shared_ptr<DisplayObject> FindMouseTarget(float clientX, float clientY);
    std::shared_ptr<DisplayObject> FindShared(DisplayObject* object) const;
    void DrawObject(Renderer& renderer, const DisplayObject& object, const Matrix2D& parentMatrix, float parentAlpha);
    void DrawText(Renderer& renderer, const DisplayObject& object, const Matrix2D& matrix, float alpha);
    void SetFocus(const std::shared_ptr<DisplayObject>& object);

    std::shared_ptr<const MovieDefinition> m_definition;
    LoaderStates m_states;
    std::shared_ptr<ScriptContext> m_script;
    std::shared_ptr<DisplayObject> m_root;
    std::uint64_t m_nextSerial = 1;
    std::map<std::uint64_t, std::shared_ptr<FunctionHandler>> m_functions;
    std::uint64_t m_nextFunction = 1;

    int m_bufferWidth = 0;
    int m_bufferHeight = 0;
    int m_viewX = 0;
    int m_viewY = 0;
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    ScaleMode m_scaleMode = ScaleMode::ShowAll;
    float m_backgroundAlpha = 1.0f;
    Alignment m_alignment = Alignment::Center;

    double m_timeAccumulator = 0.0;
    double m_playTime = 0.0;
    std::uint64_t m_frameCounter = 0;

    std::shared_ptr<FSCommandHandler> m_fsCommand;
    std::shared_ptr<ExternalInterface> m_externalInterface;
    Value m_externalReturn;
    void* m_userData = nullptr;

    // Mouse state: the object under the pointer with handlers, and the one pressed.
    std::weak_ptr<DisplayObject> m_hover;
    std::weak_ptr<DisplayObject> m_press;
    std::weak_ptr<DisplayObject> m_focus;
    std::vector<std::string> m_scriptErrors;
};

} // namespace Kestrum::Movie
