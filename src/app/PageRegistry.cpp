/*
 * Keeps one name-sorted list of plain, unowned pointers to the page types: each enters at its
 * searched position when constructed and leaves when destroyed.
 */
#include "app/PageRegistry.h"

MainComponentTypeBase::MainComponentTypeBase (const juce::String& typeName) : name (typeName)
{
    auto& list = getTabTypeList();
    list.insert (findInsertIndex (list, name), this);
}

MainComponentTypeBase::~MainComponentTypeBase()
{
    getTabTypeList().removeFirstMatchingValue (this);
}

juce::Array<MainComponentTypeBase*>& MainComponentTypeBase::getTabTypeList()
{
    // Built on first use, so static page types in other source files can register in whatever
    // order they are initialised.
    static juce::Array<MainComponentTypeBase*> list;
    return list;
}

// Binary search by halving [first, last); an equal name goes after the existing one.
int MainComponentTypeBase::findInsertIndex (const juce::Array<MainComponentTypeBase*>& list, const juce::String& newName)
{
    int first = 0;
    int last = list.size();
    while (first < last)
    {
        if (newName.compare (list.getUnchecked (first)->name) == 0)
            return first + 1;

        const int half = (first + last) / 2;
        const bool notBelowHalf = newName.compare (list.getUnchecked (half)->name) >= 0;
        // One element is left, and first = half would loop forever. "2B" into {"1A", "3C"}: last
        // becomes 1, half 0, result 1.
        if (half == first)
            return notBelowHalf ? first + 1 : first;

        if (notBelowHalf)
            first = half;
        else
            last = half;
    }
    return first;
}

juce::String MainComponentTypeBase::displayNameOf (const juce::String& typeName)
{
    return typeName.trimCharactersAtStart ("0123456789").trimStart();
}
