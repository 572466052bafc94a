// The settings store is tested against the real XDG location; Qt settles
// that location at its first use, so it is pointed at a scratch folder
// before any test runs.
#include <gtest/gtest.h>

#include <QTemporaryDir>

int main(int argc, char** argv) {
  QTemporaryDir config;
  if (!config.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
