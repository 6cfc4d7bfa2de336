#pragma once
// What a window and an area's commands reach the rest of the program through, handed to
// them when they are made: never the main window's own fields. The services outlive every
// window. The program sets every one of them before the areas register (the main window
// fills in itself, its document manager and its output pane when it is made, the navigator
// bar registers first), and a test hands a window a fixture that fills them all. A window
// therefore never asks whether a service is there: reading one that was never set raises,
// naming it.
class QWidget;
class IGeneratorPort;
class IMainWindow;
class IMessageBoxes;
class INavigators;
class IOutputPane;
class IScenarioRuns;
class TCommandTable;
class TConnectionState;
class TDocumentManager;
class TGeneratorService;
struct TFolderSettings;

// Raises std::logic_error: "The window services have no <name>".
[[noreturn]] void MissingWindowService(const char *name);

// One service: a pointer that raises when read unset.
template <class T>
class TWindowService {
public:
    explicit constexpr TWindowService(const char *name) : m_name(name) {}
    TWindowService &operator=(T *service)
    {
        m_service = service;
        return *this;
    }
    T *get() const
    {
        if (!m_service)
            MissingWindowService(m_name);
        return m_service;
    }
    T *operator->() const { return get(); }
    T &operator*() const { return *get(); }
    operator T *() const { return get(); }
    // A service is always there: asking whether it is does not compile.
    explicit operator bool() const = delete;
    // Whether the service is this object: for the one that set it, to take it back.
    bool is(const T *service) const { return m_service == service; }

private:
    T *m_service = nullptr;
    const char *m_name;
};

struct TWindowServices {
    TWindowService<TDocumentManager> documents{"documents"};
    TWindowService<TCommandTable> commands{"commands"};
    TWindowService<TConnectionState> connection{"connection"};
    TWindowService<TGeneratorService> generator{"generator"};
    // The same generator as the database windows and the script editor see it.
    TWindowService<IGeneratorPort> generatorPort{"generatorPort"};
    TWindowService<const TFolderSettings> folders{"folders"};
    TWindowService<IMessageBoxes> boxes{"boxes"};
    // The template generator's test-scenario runs.
    TWindowService<IScenarioRuns> scenarios{"scenarios"};
    // The output pane below the document windows.
    TWindowService<IOutputPane> output{"output"};
    // The messages a window sends the main window, and the close protocol's flags.
    TWindowService<IMainWindow> mainWindow{"mainWindow"};
    // The navigator panels.
    TWindowService<INavigators> navigators{"navigators"};
    // The main window: the parent of dialogs.
    TWindowService<QWidget> mainWidget{"mainWidget"};

    // Raises, naming the first service not set, unless every one is.
    void requireAll() const;
};
