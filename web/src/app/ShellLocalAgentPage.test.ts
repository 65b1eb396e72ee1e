import { describe, expect, test, vi } from "vitest";
import { harnessTaskSender } from "./ShellLocalAgentPage";

describe("a task for the agent on the harness", () => {
  test("its attachments travel as lines of the turn's text, sent with the member's role", async () => {
    const sendTurn = vi.fn(async () => {});
    const send = harnessTaskSender(sendTurn, "support");
    await send("Check the build", [{ url: "https://media.example/log.txt", sha256: "", type: "text/plain", size: 0, filename: "log.txt" }]);
    await send("And again");
    expect(sendTurn.mock.calls).toEqual([
      ["Check the build\n[log.txt](https://media.example/log.txt)", "support"],
      ["And again", "support"],
    ]);
  });
});
