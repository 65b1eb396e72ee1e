import { fireEvent, render, screen } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { ApprovalCard } from "./ApprovalCard";

const approval = { id: "a1", botId: "scout", kind: "connector" as const, summary: "Push to GitHub", status: "pending" as const, createdAt: 1 };

test("the card names the kind and the summary; both answers are locked while deciding", () => {
  const allow = vi.fn();
  const deny = vi.fn();
  const { rerender } = render(<ApprovalCard approval={approval} deciding={false} onAllow={allow} onDeny={deny} />);
  const card = screen.getByTestId("agent-approval-card");
  expect(card.dataset.approvalKind).toBe("connector");
  expect(card.textContent).toContain("Needs your approval");
  expect(card.textContent).toContain("Push to GitHub");
  fireEvent.click(screen.getByTestId("agent-approval-allow"));
  fireEvent.click(screen.getByTestId("agent-approval-deny"));
  expect([allow.mock.calls.length, deny.mock.calls.length]).toEqual([1, 1]);

  rerender(<ApprovalCard approval={approval} deciding onAllow={allow} onDeny={deny} />);
  expect((screen.getByTestId("agent-approval-allow") as HTMLButtonElement).disabled).toBe(true);
  expect((screen.getByTestId("agent-approval-deny") as HTMLButtonElement).disabled).toBe(true);
});
