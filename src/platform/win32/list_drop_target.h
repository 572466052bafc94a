// Files dragged onto the list, from any program, through OLE: the drop
// target and the reading of the dropped data's file list.
#pragma once

#include "platform/win32/handles.h"
#include "platform/win32/windows_api.h"
#include "ui/frmColor.h"

namespace vimbo::win32 {

class FormWindow;

// The dropped data as the program sees it: whether it offers a file list,
// and (when readFiles) the list's paths in order.
DataObject ReadDataObject(IDataObject* data, bool readFiles);

// The target that hands the list's drags and drops to the window's form.
ComPtr<IDropTarget> MakeListDropTarget(FormWindow& owner, HWND list);

}  // namespace vimbo::win32
