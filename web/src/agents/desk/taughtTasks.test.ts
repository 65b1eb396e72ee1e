import { expect, test } from "vitest";
import { TAUGHT_TASKS_KEY, readTaughtTasks, startTaughtTask, stopTaughtTask } from "./taughtTasks";

const stored = () => JSON.parse(localStorage.getItem(TAUGHT_TASKS_KEY) ?? "null") as unknown;

test("a task starts recording and stops with its stop time", () => {
  const first = startTaughtTask("Ostra", 1_000);
  const second = startTaughtTask("Scout", 2_000);
  expect(first).toEqual({ id: "taught-1000", botLabel: "Ostra", startedAt: 1_000, stoppedAt: null });
  expect(stopTaughtTask(first.id, 5_000)).toEqual({ ...first, stoppedAt: 5_000 });
  expect(stored()).toEqual([{ ...first, stoppedAt: 5_000 }, second]);
});

test("stopping an unknown id changes nothing and gives nothing", () => {
  startTaughtTask("Ostra", 1_000);
  const before = localStorage.getItem(TAUGHT_TASKS_KEY);
  expect(stopTaughtTask("taught-9", 2_000)).toBeUndefined();
  expect(localStorage.getItem(TAUGHT_TASKS_KEY)).toBe(before);
});

test.each([
  ["text that is no JSON", "{oops"],
  ["an object", '{"id":"taught-1"}'],
  ["a number", "7"],
])("%s reads as no tasks, and the next start begins a fresh list", (_, text) => {
  localStorage.setItem(TAUGHT_TASKS_KEY, text);
  expect(readTaughtTasks()).toEqual([]);
  startTaughtTask("Ostra", 3_000);
  expect(stored()).toEqual([{ id: "taught-3000", botLabel: "Ostra", startedAt: 3_000, stoppedAt: null }]);
});
