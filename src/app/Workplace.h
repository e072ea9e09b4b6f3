#pragma once

#include "config/AccessCode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>

class Settings;

// Work that closing the program now would cut short or lose.
class UnfinishedWork
{
public:
    virtual ~UnfinishedWork() = default;
    // One plain line for the question before closing; empty: nothing would be lost.
    virtual juce::String whatClosingLoses() const = 0;
};

// A page whose widgets depend on the mode: told on the message thread when it changed.
class ModeFollower
{
public:
    virtual ~ModeFollower() = default;
    virtual void modeChanged() = 0;
};

// What the user was doing on the pages, held for as long as the window. A page is
// built when its tab is chosen and destroyed when another is; each page type keeps
// its models here (the table and selection of the Control page, the journal and
// range of the charts, ...) and takes them back when it is built again, so that a
// visit to another tab loses nothing. A page shares its kept state and holds no
// reference to the workplace itself. The workplace also holds the mode
// (administrator or operator) and the way to change it while the program runs.
class Workplace
{
public:
    // What one page type keeps beyond its page; made from the session on first use.
    class Kept : public UnfinishedWork
    {
    public:
        juce::String whatClosingLoses() const override { return {}; }
        // On the message thread at every drain of the frame dispatcher, whether or
        // not the page is shown: what must go on while the page is away.
        virtual void linkCycle() {}
    };

    explicit Workplace (Settings& session);

    Settings& session;

    // The state a page of type T keeps (T derives from Kept and is made from the session).
    template <class T>
    std::shared_ptr<T> keep()
    {
        auto& slot = kept[std::type_index (typeid (T))];
        if (slot == nullptr)
            slot = std::make_shared<T> (session);
        return std::static_pointer_cast<T> (slot);
    }

    // What closing now would lose: the kept states' and the shown page's lines.
    juce::StringArray whatClosingLoses (const juce::Component* shownPage) const;
    void linkCycle();

    // ---- The mode --------------------------------------------------------
    bool administrator() const;
    // What the status row shows of the mode: "Администратор", "Оператор", or after
    // a wrong code, until the next try, "Неверный код: режим оператора".
    juce::String modeText() const;
    bool wrongCodeShown() const { return codeWasWrong; }

    // Where the access code is read from: the same places as at start-up.
    adminaccess::AccessCodeLocations accessCodes = adminaccess::defaultAccessCodeLocations();

    enum class LoginResult
    {
        cancelled,
        administrator, // the right code: administrator mode from now on
        wrongCode      // said on the status row; the mode stays the operator's
    };
    // "Войти как администратор…": the start-up prompt again, with its checks.
    // Called on the message thread; runs the prompt's modal loop.
    LoginResult logInAsAdministrator();
    // The code given at start-up was wrong: the status row and the status bar say so.
    void tellWrongCode();

    // Called after the mode or its text changed, on the message thread (the shell follows it).
    std::function<void()> onModeChanged;

private:
    void modeChanged();

    std::map<std::type_index, std::shared_ptr<Kept>> kept;
    bool codeWasWrong = false;

    JUCE_DECLARE_NON_COPYABLE (Workplace)
};
