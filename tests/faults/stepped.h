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
#include <vector>

#include "run_program.h"
#include "support/scoped_env.h"

namespace sheetkit::test {

struct StepFault {
  long step = 0;               // 0: neither kill nor fail, only count
  std::string fault = "kill";  // "kill", or the error number the step fails with
  bool console_only = false;   // the steps are the writes to standard output
};

// Runs `program` in `dir` under stepfault; `steps` receives the number of
// steps it began (-1 when stepfault left no count). With `at`, the step
// acted on is the first that does this, as stepfault's trace tells it
// ("rename P3.sch P3.bak"), and fault.step is not looked at.
inline RunResult RunStepped(const std::string& program, const std::filesystem::path& dir, const RunOptions& options,
                            const StepFault& fault, long* steps, const std::string& at = "") {
  std::filesystem::path report = dir.parent_path() / "steps";
  RunResult r;
  {
    ScopedEnv wrapper("SHEETKIT_EXE_WRAPPER", SHEETKIT_STEPFAULT);
    ScopedEnv step("SHEETKIT_STEP", std::to_string(fault.step));
    ScopedEnv how("SHEETKIT_STEP_FAULT", fault.fault);
    ScopedEnv console("SHEETKIT_STEP_CONSOLE", fault.console_only ? "1" : "0");
    ScopedEnv where("SHEETKIT_STEP_REPORT", report.string());
    ScopedEnv at_text("SHEETKIT_STEP_AT", at);
    r = RunProgram(program, dir, options);
  }
  std::ifstream in(report);
  *steps = -1;
  in >> *steps;
  return r;
}

// Runs `program` as RunStepped does and returns what each step it began
// did, in order, as stepfault's trace tells it ("open P2.tie", "fsync .").
inline std::vector<std::string> TraceSteps(const std::string& program, const std::filesystem::path& dir,
                                           const RunOptions& options, const StepFault& fault, RunResult* r) {
  std::filesystem::path trace = dir.parent_path() / "trace";
  long steps = 0;
  {
    ScopedEnv where("SHEETKIT_STEP_TRACE", trace.string());
    *r = RunStepped(program, dir, options, fault, &steps);
  }
  std::vector<std::string> lines;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
  return lines;
}

// True when stepfault could not trace the program at all (a system that
// lets no program trace another).
inline bool TracingRefused(const RunResult& r) {
  return r.exit_code == 126 && r.err.find("stepfault: ptrace") != std::string::npos;
}

}  // namespace sheetkit::test
