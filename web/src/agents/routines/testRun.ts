// A routine tried once on the agent's desk: its instruction sent to the desk's harness as a turn
// of the agent, headed by the routine's name, as the Host's routine runner would send it.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { createHarnessBot, fetchHarnessBots, pickHarnessAgent, sendHarnessTurn } from "../harnessClient";
import { harnessBotsKey } from "../useHarness";
import { testRunGate, type TestRunDesk } from "./testRunGate";

export const UNTITLED_ROUTINE = "Untitled routine";
export const TEST_RUN_UNAVAILABLE = "Computer desk is not ready — test run unavailable.";
export const TEST_RUN_NEEDS_INSTRUCTION = "Enter an instruction before running.";
export const TEST_RUN_SENT = "Test run sent to the bot.";
export const TEST_RUN_FAILED = "Test run failed.";

/** The harness bot made for test runs when the desk has none. */
export const TEST_RUN_BOT = { name: "Ostra", title: "Ostra", description: "Primary harness agent for routine test runs." };

export const testRunTurnText = (name: string, instruction: string) => `[Routine: ${name.trim() || UNTITLED_ROUTINE}]\n\n${instruction.trim()}`;

export type TestRunMessage = { kind: "error" | "success"; text: string };

const failureText = (error: unknown) => (error instanceof Error && error.message.trim() !== "" ? error.message : TEST_RUN_FAILED);

/**
 * Sends the test turn, or says why not; resolves to the line the form shows. `onBotCreated` hears
 * of a harness bot made on the way.
 */
export async function runRoutineTest(
  desk: TestRunDesk,
  routine: { name: string; instruction: string; memberPubkey?: string | null },
  onBotCreated?: () => void,
): Promise<TestRunMessage> {
  const gate = testRunGate(desk);
  if (!gate.possible) return { kind: "error", text: gate.hint || TEST_RUN_UNAVAILABLE };
  const harnessUrl = desk.harnessUrl?.trim() ?? "";
  if (routine.instruction.trim() === "") return { kind: "error", text: TEST_RUN_NEEDS_INSTRUCTION };
  try {
    let botId = pickHarnessAgent((await fetchHarnessBots(harnessUrl)).bots)?.id;
    if (!botId) {
      botId = (await createHarnessBot(harnessUrl, TEST_RUN_BOT))?.id;
      if (typeof botId !== "string" || botId === "") return { kind: "error", text: TEST_RUN_FAILED };
      onBotCreated?.();
    }
    await sendHarnessTurn(harnessUrl, botId, { text: testRunTurnText(routine.name, routine.instruction), role: "builder", memberPubkey: routine.memberPubkey });
    return { kind: "success", text: TEST_RUN_SENT };
  } catch (error) {
    return { kind: "error", text: failureText(error) };
  }
}

/** The form's test run: one at a time, its outcome kept until the next. */
export function useRoutineTestRun(desk: TestRunDesk, memberPubkey: string | null | undefined) {
  const queryClient = useQueryClient();
  const [running, setRunning] = useState(false);
  const [message, setMessage] = useState<TestRunMessage | null>(null);
  const run = async (name: string, instruction: string) => {
    setRunning(true);
    setMessage(null);
    try {
      // The desk's own view of the harness bots learns of the one made here.
      const refreshBots = () => void queryClient.invalidateQueries({ queryKey: harnessBotsKey(desk.harnessUrl ?? "") });
      setMessage(await runRoutineTest(desk, { name, instruction, memberPubkey }, refreshBots));
    } finally {
      setRunning(false);
    }
  };
  return { run, running, message };
}
