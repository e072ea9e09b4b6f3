// The history's texts for people keep the team's convention: every outcome,
// command, field and message its helpers can give, the times they show and the
// commissioning report's own words. The checker itself is shown to catch each
// kind of break first.
#include "history/CommandRecorder.h"
#include "history/CommissioningReport.h"
#include "history/HistoryTexts.h"
#include "support/TextConvention.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

using zet::test::conventionBreaks;
using zet::test::isPeoplesDateAndTime;

TEST (TextConvention, TheCheckerCatchesEachBreak)
{
    const struct
    {
        const char* text;
        // The checker's whole answer, compared for equality; empty means no break. The last sample
        // holds right forms that lie close to wrong ones: the comma in 12,500 has no space after
        // it, and the points in 02.01.2027 are not decimal points.
        const char* breaks;
    } cases[] = {
        { "Температура,ºC", "a degree sign other than U+00B0" },
        { "Интервал записи, сек:", "\"сек\" for seconds" },
        { "масса,кг", "no space after a comma" },
        { "масса 12.500 кг", "a decimal point" },
        { "записано 2027-01-02 07:30", "a date not as ДД.ММ.ГГГГ" },
        { "Kалибровка", "a Latin letter in a Russian word" },
        { "масса 12,500 кг, 900 с, 21 °C, 02.01.2027 07:30:15", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (conventionBreaks (c.text), c.breaks) << c.text;
    EXPECT_TRUE (isPeoplesDateAndTime ("02.01.2027 07:30:15"));
    EXPECT_FALSE (isPeoplesDateAndTime ("2027-01-02 07:30:15"));
}

TEST (TextConvention, EveryHistoryTextKeepsIt)
{
    std::vector<std::string> texts;
    for (const auto outcome : { history::Outcome::pending, history::Outcome::confirmed, history::Outcome::notConfirmed,
                                history::Outcome::notSent, history::Outcome::partlySent, history::Outcome::closed })
        texts.push_back (history::outcomeText (outcome));
    // Commands come from the history's own list, so one added there is checked without a change
    // here; the field names below are written out and have to be extended by hand.
    for (const auto& command : history::commandNames())
        texts.push_back (history::commandTitle (command));
    for (const char* field : { "controlMass", "allowedDeviation", "onDuty", "canId", "zeroCalibrated", "spanCalibrated", "referenceMass",
                               "currentMass", "clock", "journalInterval", "journalThreshold", "journalRecordCount", "linkedPlatforms",
                               "foundPlatforms", "linked" })
        texts.push_back (history::fieldTitle (field));
    texts.push_back (history::badDayText());
    texts.push_back (history::yesNoText (true));
    texts.push_back (history::yesNoText (false));

    history::FileContents::Record record;
    record.entry.time = "2027-01-02T07:30:15.250+03:00";
    record.entry.command = "SetControlMass";
    record.entry.platforms = { 7 };
    record.entry.account = "ivanov";
    record.entry.sent = { { 7, "controlMass", "20,000 кг", 20'000 }, { 0, "journalInterval", "900 с", 900 } };
    // In order: id, outcome, time, timeMs, no reported values, then 5 frames sent of 32, the
    // counts a partly sent outcome needs. The id can be empty because nothing here looks up the
    // entry by it.
    record.completion = history::Completion { "", history::Outcome::partlySent, "2027-01-02T07:30:17.000+03:00", 0, {}, 5, 32 };
    texts.push_back (history::outcomeTextOf (record));
    texts.push_back (history::valuesText (record.entry.sent));
    texts.push_back (history::platformsText (record.entry.platforms));
    texts.push_back (history::platformsText (std::vector<int> {}));
    // Split so that a break is reported with its own line, not with the whole details. fromUTF8 is
    // needed because a juce::String made straight from a char pointer doesn't expect UTF-8.
    for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (history::detailsText (record).c_str())))
        texts.push_back (line.toStdString());
    for (const auto& text : texts)
        EXPECT_EQ (conventionBreaks (text), "") << text;

    EXPECT_TRUE (isPeoplesDateAndTime (history::entryTimeText (record.entry.time))) << history::entryTimeText (record.entry.time);
    // Day, month and hour have one digit, which tries the leading zeros of the text; minutes and
    // seconds are left at zero.
    TerminalClock clock {};
    clock.year = 2027;
    clock.month = 1;
    clock.day = 2;
    clock.hours = 7;
    EXPECT_TRUE (isPeoplesDateAndTime (history::clockText (clock))) << history::clockText (clock);
}

// The report's own words: every text of the document made of facts without texts
// from outside (no version, names or changes), element by element.
TEST (TextConvention, TheCommissioningReportsOwnWordsKeepIt)
{
    report::Facts facts;
    facts.createdAt = "02.01.2027 07:31:15";
    facts.unreadFiles = { "файл" };
    facts.damagedLines = 2;
    const auto html = report::commissioningReportHtml (facts);
    // parseXML gives null for text that isn't well-formed XML, so the report has to close its
    // tags, even those HTML lets stand open, to be checked at all.
    const auto document = juce::parseXML (juce::String::fromUTF8 (html.c_str()));
    ASSERT_NE (document, nullptr);
    // Starts at body, so whatever the head holds isn't checked. The list serves as a stack in
    // place of recursion; the order of the visits doesn't matter, since a text is checked by
    // itself.
    std::vector<const juce::XmlElement*> pending { document->getChildByName ("body") };
    std::size_t checked = 0;
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        for (const auto* child : element->getChildIterator())
        {
            // JUCE keeps text as child nodes of its own kind, so words on either side of an inner
            // tag are checked as separate pieces.
            if (child->isTextElement())
            {
                const auto text = child->getText().trim().toStdString();
                if (! text.empty())
                {
                    EXPECT_EQ (conventionBreaks (text), "") << text;
                    ++checked;
                }
            }
            else
                pending.push_back (child);
        }
    }
    // Guards against passing in vain: a body with no texts would meet no failed expectation in the
    // loop.
    EXPECT_GT (checked, 20u);
}
