# Makes the copy of juce_gui_basics whose Linux windows let their vertical-blank
# timer rest while there is nothing to draw (see JuceLibraries.cmake):
#   - a repaint starts the timer when it is not running;
#   - a blank after which no region waits to be drawn and no one listens for
#     blanks stops it (an image still on its way to the X server is seen to by
#     the next blank, which the next repaint brings: until then nothing is drawn anyway).
# The window keeps its drawing image while it rests, where the framework would
# drop it after three idle seconds: a window-sized image, a few megabytes.
# Each replaced text must occur exactly once in the framework's file.

function(zet_replace_once text_var file old new)
    string(FIND "${${text_var}}" "${old}" first)
    string(FIND "${${text_var}}" "${old}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "${file}: the text to replace is not there exactly once "
                            "(another JUCE version?):\n${old}")
    endif()
    string(REPLACE "${old}" "${new}" replaced "${${text_var}}")
    set(${text_var} "${replaced}" PARENT_SCOPE)
endfunction()

function(zet_juce_vblank_resting_copy modules_dir patched_dir)
    set(window_file native/juce_linux_Windowing.cpp)
    set(original ${modules_dir}/juce_gui_basics/${window_file})
    set(copy ${patched_dir}/juce_gui_basics)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${original} ${CMAKE_CURRENT_FUNCTION_LIST_FILE})

    file(REMOVE_RECURSE ${copy})
    file(COPY ${modules_dir}/juce_gui_basics DESTINATION ${patched_dir})
    file(READ ${original} text)

    zet_replace_once(text ${window_file}
"            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }"
"        {
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

            if (! vBlankManager.isTimerRunning())
                updateVBlankTimer();
        }
    }")
    zet_replace_once(text ${window_file}
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }"
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        if (vBlankListeners.isEmpty() && (repainter == nullptr || repainter->hasNothingToDraw()))
            vBlankManager.stopTimer();
    }")
    zet_replace_once(text ${window_file}
"        void repaint (Rectangle<int> area)
        {"
"        bool hasNothingToDraw() const
        {
            return regionsNeedingRepaint.isEmpty();
        }

        void repaint (Rectangle<int> area)
        {")
    file(WRITE ${copy}/${window_file} "${text}")
endfunction()
