// How long a case may wait on this machine: every bound is what an idle machine needs, given
// generously, times the machine's pace, read once per process: KOVANE_TEST_PACE when it holds a
// number of 1 or more, else how many times longer a known step takes here and now than on an idle
// core. A busy machine is slow but not wrong, so a wait that runs out there says nothing. The C++
// tests and the shell tests have the same helper (tests/support/pace.h, tests/support/pace.sh).

import { availableParallelism, loadavg } from "node:os";

// A pace beyond this says the machine is stuck rather than slow; waiting longer would only hide it.
const mostPace = 10;
// The known step: this much of the process's own processor time.
const stepMicros = 20000;

// On an idle core the step takes as long on the wall clock as on the process's own clock; on a busy
// machine the core is shared and the wall clock runs ahead. The last minute's load per core keeps a
// moment of quiet in a busy minute from reading as an idle machine.
function measured() {
  const cpuTime = () => {
    const { user, system } = process.cpuUsage();
    return user + system;
  };
  const wallStart = process.hrtime.bigint();
  const cpuStart = cpuTime();
  let state = 1;
  while (cpuTime() - cpuStart < stepMicros) {
    for (let i = 0; i < 10000; i++) state = (state * 1103515245 + 12345) % 2147483648;
  }
  void state;
  const cpu = cpuTime() - cpuStart;
  const wall = Number(process.hrtime.bigint() - wallStart) / 1000;
  const load = loadavg()[0] / availableParallelism();
  return Math.max(1, cpu > 0 ? wall / cpu : 1, load);
}

function readPace() {
  const given = Number(process.env.KOVANE_TEST_PACE);
  if (Number.isFinite(given) && given >= 1) return Math.min(given, mostPace);
  return Math.min(measured(), mostPace);
}

// 1 on an idle machine; more under load.
export const pace = readPace();

// A bound of `idleMs` on an idle machine, scaled to this one.
export const scaled = (idleMs) => Math.ceil(idleMs * pace);
