/*
 * Turns a LinkTrouble into Russian text for the operator. linkTroubleText chooses a single cause,
 * and portTroubleText puts the port's name before that result. Both give an empty string when
 * there is nothing to report.
 */
#include "link/LinkTrouble.h"

#include "core/Utf8.h"

using zet::utf8;
using xserial::OpenFailure;

namespace
{
juce::String openFailureText (OpenFailure failure)
{
    switch (failure)
    {
        case OpenFailure::none: return {};
        case OpenFailure::noSuchPort: return utf8 ("порта нет или его устройство отключено");
        case OpenFailure::busy: return utf8 ("порт занят другой программой");
        case OpenFailure::noPermission:
            return utf8 ("нет доступа: добавьте пользователя в группу dialout "
                         "(sudo usermod -aG dialout $USER) и войдите в систему заново");
        case OpenFailure::rateRefused: return utf8 ("устройство не принимает скорость 9 000 000 бод");
        case OpenFailure::notSerialPort: return utf8 ("это не последовательный порт");
        case OpenFailure::other: return utf8 ("порт не открывается");
    }
    // Each listed case returns, so only a value outside them arrives here and still gets a text.
    return utf8 ("порт не открывается");
}
} // namespace

juce::String linkTroubleText (const LinkTrouble& trouble)
{
    // A failed open is told before silence when both are set.
    if (trouble.openFailure != OpenFailure::none)
        return openFailureText (trouble.openFailure);
    // Integer division drops the fraction: 3999 ms reads as 3 seconds.
    if (trouble.silentMs > 0)
        return utf8 ("линия молчит: нет образов ") + juce::String (trouble.silentMs / 1000) + utf8 (" с");
    return {};
}

juce::String portTroubleText (const LinkTrouble& trouble)
{
    const auto why = linkTroubleText (trouble);
    // Without the empty check a healthy port would show a bare "COM3: ".
    return why.isEmpty() ? why : "COM" + juce::String (trouble.portNumber) + ": " + why;
}
