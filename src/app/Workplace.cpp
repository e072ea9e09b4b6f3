/*
 * Holds what outlives a page: one kept state per page type and whether the last access code was
 * wrong. The mode itself lives in the session, and a change to it or its text ends in
 * modeChanged(), which calls the shell's callback.
 */
#include "app/Workplace.h"

#include "app/LogBar.h"
#include "app/Main.h"
#include "core/Utf8.h"
#include "link/Setting.h"

#include <utility>

using zet::utf8;

Workplace::Workplace (Settings& sessionToUse) : session (sessionToUse) {}

juce::StringArray Workplace::whatClosingLoses (const juce::Component* shownPage) const
{
    juce::StringArray lines;
    for (const auto& [type, state] : kept)
        lines.add (state->whatClosingLoses());
    // A null page fails the cast too, leaving just the kept states' lines.
    if (const auto* work = dynamic_cast<const UnfinishedWork*> (shownPage))
        lines.add (work->whatClosingLoses());
    lines.removeEmptyStrings();
    // A page and its kept state may report the same work; it is listed once. False makes the
    // comparison case-sensitive.
    lines.removeDuplicates (false);
    return lines;
}

void Workplace::linkCycle()
{
    for (const auto& [type, state] : kept)
        state->linkCycle();
}

bool Workplace::administrator() const
{
    return session.isAdmin;
}

juce::String Workplace::modeText() const
{
    if (session.isAdmin)
        return utf8 ("Администратор");
    return codeWasWrong ? wrongAccessCodeMessage() : utf8 ("Оператор");
}

Workplace::LoginResult Workplace::logInAsAdministrator()
{
    if (session.isAdmin)
        return LoginResult::administrator;
    const auto answer = askForAccessCode (accessCodes);
    if (answer == AccessAnswer::rightCode)
    {
        // Both flags are set before the callback, which may read modeText().
        session.isAdmin = true;
        codeWasWrong = false;
        modeChanged();
        return LoginResult::administrator;
    }
    if (answer == AccessAnswer::wrongCode)
    {
        tellWrongCode();
        return LoginResult::wrongCode;
    }
    // Cancelling clears an earlier wrong-code text, and signals only if there was one.
    if (std::exchange (codeWasWrong, false))
        modeChanged();
    return LoginResult::cancelled;
}

void Workplace::tellWrongCode()
{
    codeWasWrong = true;
    showOnStatusBar (wrongAccessCodeMessage());
    modeChanged();
}

void Workplace::modeChanged()
{
    if (onModeChanged)
        onModeChanged();
}
