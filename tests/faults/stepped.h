// Runs a program of this build under stepfault (stepfault.cpp): killed at
// its Nth step, or with that step (or, for the console, every write from
// the Nth on) failing with an error number. For the tests of a target that
// defines SHEETKIT_STEPFAULT, the path of the stepfault tool.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "run_program.h"

namespace sheetkit::test {

// Sets an environment variable for the programs the runner starts, and
// gives it back its old value (or none) afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name); old != nullptr) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct StepFault {
  long step = 0;               // 0: neither kill nor fail, only count
  std::string fault = "kill";  // "kill", or the error number the step fails with
  bool console_only = false;   // the steps are the writes to standard output
};

// Runs `program` in `dir` under stepfault; `steps` receives the number of
// steps it began (-1 when stepfault left no count).
inline RunResult RunStepped(const std::string& program, const std::filesystem::path& dir, const RunOptions& options,
                            const StepFault& fault, long* steps) {
  std::filesystem::path report = dir.parent_path() / "steps";
  RunResult r;
  {
    ScopedEnv wrapper("SHEETKIT_EXE_WRAPPER", SHEETKIT_STEPFAULT);
    ScopedEnv at("SHEETKIT_STEP", std::to_string(fault.step));
    ScopedEnv how("SHEETKIT_STEP_FAULT", fault.fault);
    ScopedEnv console("SHEETKIT_STEP_CONSOLE", fault.console_only ? "1" : "0");
    ScopedEnv where("SHEETKIT_STEP_REPORT", report.string());
    r = RunProgram(program, dir, options);
  }
  std::ifstream in(report);
  *steps = -1;
  in >> *steps;
  return r;
}

// True when stepfault could not trace the program at all (a system that
// lets no program trace another).
inline bool TracingRefused(const RunResult& r) {
  return r.exit_code == 126 && r.err.find("stepfault: ptrace") != std::string::npos;
}

}  // namespace sheetkit::test
