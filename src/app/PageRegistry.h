#pragma once

#include "app/Workplace.h"
#include "link/Setting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

// The registry of page types: each page type is a static object with a display
// name and a factory. The list is kept sorted by name; the leading digits of a
// name fix its place in the tab list and are not shown.
class MainComponentTypeBase
{
public:
    explicit MainComponentTypeBase (const juce::String& name);
    virtual ~MainComponentTypeBase();

    // A new page of this type for the window's workplace and its session.
    virtual juce::Component* createComponent (Workplace& workplace) = 0;
    // A page whose models are its own and go with it.
    juce::Component* createComponent (Settings& session)
    {
        Workplace ownModels (session);
        return createComponent (ownModels);
    }

    static juce::Array<MainComponentTypeBase*>& getTabTypeList();

    // Where a new name goes in a list sorted by name: after equal names.
    static int findInsertIndex (const juce::Array<MainComponentTypeBase*>& list, const juce::String& newName);

    // The name as the tab list shows it: leading digits, then leading white space removed.
    static juce::String displayNameOf (const juce::String& name);

    const juce::String name;

    JUCE_DECLARE_NON_COPYABLE (MainComponentTypeBase)
};

template <class T>
class ProgComponentType : public MainComponentTypeBase
{
public:
    explicit ProgComponentType (const juce::String& typeName) : MainComponentTypeBase (typeName) {}
    // A page that keeps its models in the workplace is built from it; another, from the session alone.
    juce::Component* createComponent (Workplace& workplace) override
    {
        if constexpr (std::is_constructible_v<T, Workplace&>)
            return new T (workplace);
        else
            return new T (workplace.session);
    }
};

// A page whose thread rests until frames come. The frame dispatcher calls it (on
// the message thread) as soon as it has routed a journal record or a status
// image, so the page takes them without waiting out the rest of its cycle; and
// journalRecordRouted after every drain while a read follows the line (the
// session's drainWake), which is how that read's next request leaves at once. The
// session's image intake has taken the image by then (ImageIntake): a page that
// shows no image has nothing to do for it.
class RoutedFrameListener
{
public:
    virtual ~RoutedFrameListener() = default;
    virtual void journalRecordRouted() = 0;
    virtual void statusImageRouted() {}
};
