#include "platform/qt/services/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include "platform/qt/services/qt_text.h"

namespace vimbo {

namespace {

const QString kApplication = QStringLiteral("Vimbo");
const QString kSection = QStringLiteral("VimboColor");

QString KeyPath(const Text& key) { return kSection + u'/' + ToQString(key); }

// Qt keeps a change that it could not write pending in its per-process cache
// of the file: every later read would try to write it again, fail, and
// report the file as unreadable, and the change would land whenever writing
// works again. So a write that cannot succeed is not started.
bool CanWrite(const QString& file) {
  const QFileInfo info(file);
  const QString folder = info.absolutePath();
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable()) return false;
  return !info.exists() || (info.isFile() && info.isReadable());
}

}  // namespace

Text QtSettingsStore::Read(const Text& key, const Text& defaultText) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, kApplication, kApplication);
  const QVariant value = settings.value(KeyPath(key));
  if (settings.status() != QSettings::NoError || !value.isValid()) return defaultText;
  return FromQString(value.toString());
}

void QtSettingsStore::Write(const Text& key, const Text& text) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, kApplication, kApplication);
  if (!CanWrite(settings.fileName())) return;
  settings.setValue(KeyPath(key), ToQString(text));
  settings.sync();
}

}  // namespace vimbo
