#pragma once

#include <QObject>
#include <memory>

class Tform_login;
class Tform_main;
class TForm_shift;
class TForm_chang_pwd;
class Tform_lock_app;
class Tform_about;
class TForm_wellcome;
class TForm_Close;
class CardOps;
class KeyService;
class KeyServer;
class KeyLinkField;

// The program's windows, created once at start in their fixed order and reachable through
// Application::instance(). The login window is created first and is the main window:
// closing it ends the program.
class Application : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Tolvane System Ver 3.5.1 EN";

    Application();
    ~Application() override;
    static Application& instance();

    std::unique_ptr<Tform_login> form_login;
    std::unique_ptr<Tform_main> form_main;
    std::unique_ptr<TForm_shift> Form_shift;
    std::unique_ptr<TForm_chang_pwd> Form_chang_pwd;
    std::unique_ptr<Tform_lock_app> form_lock_app;
    std::unique_ptr<Tform_about> form_about;
    std::unique_ptr<TForm_wellcome> Form_wellcome;
    std::unique_ptr<TForm_Close> Form_Close;

    // Shows the login window.
    void start();
    // Ends the program (closing the login window).
    void quit();
    // The hotel system's link while the desk listens for it; null otherwise.
    const KeyServer* keyServer() const { return m_keyServer.get(); }
    // The console's status-bar field of that link, once the console has been shown.
    const KeyLinkField* keyLinkField() const { return m_keyLinkField; }

private:
    void wire();
    void openModalOverConsole(QWidget* screen);
    void afterLogin();
    void showConsole();
    // The key interface for the hotel system, when sys.ini [interface] switches it on.
    void startKeyInterface();

    std::unique_ptr<CardOps> m_keyCards;
    std::unique_ptr<KeyService> m_keyService;
    std::unique_ptr<KeyServer> m_keyServer;
    KeyLinkField* m_keyLinkField = nullptr; // owned by the console's status bar
};
