#include "platform/win32/list_drop_target.h"

#include <cstdint>
#include <utility>

#include "core/file_list.h"
#include "platform/win32/com_object.h"
#include "platform/win32/form_window.h"
#include "platform/win32/key_state.h"

namespace vimbo::win32 {
namespace {

static_assert(sizeof(DROPFILES) == kDropFilesHeaderSize);

// A storage medium that GetData filled, released when this goes.
class MediumRelease {
 public:
  explicit MediumRelease(STGMEDIUM& medium) : medium_(medium) {}
  ~MediumRelease() { ReleaseStgMedium(&medium_); }
  MediumRelease(const MediumRelease&) = delete;
  MediumRelease& operator=(const MediumRelease&) = delete;

 private:
  STGMEDIUM& medium_;
};

// Whether a global memory block holds a whole file list, which
// DragQueryFileW reads up to its ending without knowing the block's size.
bool HoldsFileList(HGLOBAL memory) {
  if (memory == nullptr) return false;
  const SIZE_T size = GlobalSize(memory);
  if (size < sizeof(DROPFILES)) return false;
  const LockedGlobal block(memory);
  return vimbo::HoldsFileList(static_cast<const std::uint8_t*>(block.data()), size);
}

class ListDropTarget final : public ComObject<IDropTarget> {
 public:
  ListDropTarget(FormWindow& owner, HWND list) : owner_(owner), list_(list) {}

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                      DWORD* effect) override {
    data_ = ReadDataObject(data, false);
    return Over(keys, point, effect, vbEnter);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override {
    return Over(keys, point, effect, vbOver);
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                 DWORD* effect) override {
    if (owner_.form() == nullptr || effect == nullptr) return E_UNEXPECTED;
    // The file list is copied out before the source has its answer: the
    // handler may run later, once the pictures are measured.
    DataObject dropped = ReadDataObject(data, true);
    const std::int32_t programEffect = static_cast<std::int32_t>(*effect);
    const POINT at = ListPoint(point);
    // The source is told the effect the list last offered (copy or none),
    // never a move: a move would let the source delete the files.
    *effect = offered_ & DROPEFFECT_COPY;
    owner_.DeliverDrop(std::move(dropped), programEffect, ButtonsHeld(keys),
                       ShiftHeld(keys, (keys & MK_ALT) != 0), owner_.Twips(at.x),
                       owner_.Twips(at.y));
    return S_OK;
  }

 private:
  POINT ListPoint(POINTL point) const {
    POINT at{point.x, point.y};
    ScreenToClient(list_, &at);
    return at;
  }

  HRESULT Over(DWORD keys, POINTL point, DWORD* effect, std::int16_t state) {
    frmColor* form = owner_.form();
    if (form == nullptr || effect == nullptr) return E_UNEXPECTED;
    std::int32_t programEffect = static_cast<std::int32_t>(*effect);
    const POINT at = ListPoint(point);
    form->DropList_OLEDragOver(data_, programEffect, ButtonsHeld(keys),
                               ShiftHeld(keys, (keys & MK_ALT) != 0), owner_.Twips(at.x),
                               owner_.Twips(at.y), state);
    offered_ = static_cast<DWORD>(programEffect);
    *effect = offered_;
    return S_OK;
  }

  FormWindow& owner_;
  HWND list_;
  DataObject data_;
  DWORD offered_ = DROPEFFECT_NONE;
};

}  // namespace

DataObject ReadDataObject(IDataObject* data, bool readFiles) {
  DataObject result;
  if (data == nullptr) return result;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  if (data->QueryGetData(&format) != S_OK) return result;
  result.hasFiles = true;
  if (!readFiles) return result;
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return result;
  const MediumRelease release(medium);
  // The source, not the format, decides how the data is stored: anything
  // but a whole file list in global memory is no file list.
  if (medium.tymed == TYMED_HGLOBAL && HoldsFileList(medium.hGlobal)) {
    HDROP drop = static_cast<HDROP>(medium.hGlobal);
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      std::wstring path(length + 1, L'\0');
      path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
      result.Files.push_back(FromWide(path));
    }
  } else {
    result.hasFiles = false;
  }
  return result;
}

ComPtr<IDropTarget> MakeListDropTarget(FormWindow& owner, HWND list) {
  ComPtr<IDropTarget> target;
  target.Attach(new ListDropTarget(owner, list));
  return target;
}

}  // namespace vimbo::win32
