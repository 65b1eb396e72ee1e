// Tasks the member taught on the desk: when each recording started and stopped, kept on this device.
import { readStoredJson, writeStoredText } from "../../platform/webStorage";
import { isRecord } from "../../platform/jsonValue";

export const TAUGHT_TASKS_KEY = "platform-taught-tasks";

export interface TaughtTask {
  /** "taught-" and the start time in ms. */
  id: string;
  botLabel: string;
  startedAt: number;
  /** Null while recording. */
  stoppedAt: number | null;
}

/** The stored records; anything that is not a list reads as none, entries without an id are dropped. */
export function readTaughtTasks(): TaughtTask[] {
  const stored = readStoredJson("local", TAUGHT_TASKS_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.filter((entry): entry is TaughtTask => isRecord(entry) && typeof entry.id === "string");
}

function save(tasks: readonly TaughtTask[]): void {
  writeStoredText("local", TAUGHT_TASKS_KEY, JSON.stringify(tasks));
}

/** Starts a recording for the bot; the new record. */
export function startTaughtTask(botLabel: string, now: number = Date.now()): TaughtTask {
  const task: TaughtTask = { id: `taught-${now}`, botLabel, startedAt: now, stoppedAt: null };
  save([...readTaughtTasks(), task]);
  return task;
}

/** Stops the recording with that id; its record, or undefined (and nothing written) for an unknown id. */
export function stopTaughtTask(id: string, now: number = Date.now()): TaughtTask | undefined {
  const tasks = readTaughtTasks();
  const index = tasks.findIndex((task) => task.id === id);
  if (index < 0) return undefined;
  const stopped = { ...tasks[index]!, stoppedAt: now };
  tasks[index] = stopped;
  save(tasks);
  return stopped;
}
