// The window on the in-memory platform, driven as a user would drive it.
#pragma once

#include <gtest/gtest.h>

#include "platform/memory/memory_platform.h"
#include "ui/frmColor.h"

namespace vimbo {

// Tests act on the form and read what it did from the platform's logs. The form is built on the
// platform, which must therefore be declared first.
class FormTest : public ::testing::Test {
 protected:
  memory::MemoryPlatform platform;
  frmColor form{platform};

  FormTest() {
    platform.ownWindowTitle = [this] { return form.Caption; };
  }

  void Load() { form.Form_Load(); }

  void Choose(const std::string& item) {
    // The choice is queued first because the right press opens the menu and takes it.
    platform.menuChoices.push_back(item);
    form.Form_MouseDown(vbRightButton, 0, 100, 100);
  }

  std::vector<memory::MemoryPlatform::ClipboardEvent::Kind> ClipboardKinds() const {
    std::vector<memory::MemoryPlatform::ClipboardEvent::Kind> kinds;
    for (const auto& e : platform.clipboardLog) kinds.push_back(e.kind);
    return kinds;
  }
};

}  // namespace vimbo
