#pragma once

namespace VxLib
{
/** Marks a component as one of the library's own plug-in editors, which may be shown
    scaled. Components that place pop-ups inside an editor (the fader's value bubble) test
    for it with dynamic_cast and then convert through the editor's size on screen, without
    depending on the processor library that defines the editors. No data, no threads. */
class LibraryEditorMarker
{
public:
    virtual ~LibraryEditorMarker() = default;
};
} // namespace VxLib
