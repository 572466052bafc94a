// Runs the built vimbo-tags as a user runs it, for the terminal tool's tests.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace cli_tests {

struct Result {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// vimbo-tags with the arguments, in the folder and environment given, with
// input on its standard input; a run that does not end is a failure.
inline Result RunTags(const QStringList& args, const QProcessEnvironment& env,
                      const QString& folder, const QByteArray& input = {}) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(folder);
  process.start(VIMBO_TAGS, args);
  process.write(input);
  process.closeWriteChannel();
  Result run;
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
    ADD_FAILURE() << "vimbo-tags did not finish";
    return run;
  }
  run.exitCode = process.exitCode();
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

}  // namespace cli_tests
