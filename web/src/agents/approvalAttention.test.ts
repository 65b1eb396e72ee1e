import { expect, test } from "vitest";
import { approvalAttentionBotIds, computerControlWithApproval } from "./approvalAttention";
import type { Approval } from "./presenterTypes";

const approval: Approval = { id: "a", botId: "scout", kind: "computer", summary: "Let Scout use the desk", status: "pending", createdAt: 1 };

test("a pending approval holds its bot's desk with the summary as the reason, keeping the rest", () => {
  const control = { ostra: { held: false }, scout: { holder: "bot" } };
  expect(computerControlWithApproval(control, approval)).toEqual({
    ostra: { held: false },
    scout: { holder: "bot", held: true, helpReason: "Let Scout use the desk" },
  });
  expect(computerControlWithApproval(control, null)).toBe(control);
  expect(computerControlWithApproval(undefined, approval)).toEqual({ scout: { held: true, helpReason: "Let Scout use the desk" } });
  expect([approvalAttentionBotIds(approval), approvalAttentionBotIds(null)]).toEqual([["scout"], []]);
});
