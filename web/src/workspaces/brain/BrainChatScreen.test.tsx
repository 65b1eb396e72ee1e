import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { appQueryClient } from "../../shell/queryClient";
import { fillLocalStorage } from "../tickets/testing/fullStorage";
import { BrainChatScreen, type BrainChatScreenProps } from "./BrainChatScreen";
import { forgetBrainSessions } from "./brainSessions";
import { loadBrainTranscript, saveBrainTranscript } from "./transcript";

const BRAIN = "http://brain.test/brain";
const KEY = "cd".repeat(32);

interface Sent {
  path: string;
  headers: Record<string, string>;
  body: Record<string, unknown>;
}

/** The brain on the page's fetch: health from `health`, each query answered by the next reply in line (or held). */
function stubBrain() {
  const stub = {
    health: {} as unknown,
    sent: [] as Sent[],
    replies: [] as Array<{ status?: number; body: unknown }>,
    held: [] as Array<(reply: { status?: number; body: unknown }) => void>,
    hold: false,
  };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string, init: RequestInit = {}) => {
      const path = new URL(input).pathname;
      if (path.endsWith("/health")) return new Response(JSON.stringify(stub.health), { status: 200 });
      stub.sent.push({ path, headers: { ...(init.headers as Record<string, string>) }, body: JSON.parse(init.body as string) as Record<string, unknown> });
      const reply = stub.hold ? await new Promise<{ status?: number; body: unknown }>((resolve) => stub.held.push(resolve)) : stub.replies.shift();
      const { status = 200, body = { answer: "ok", citations: [] } } = reply ?? {};
      return new Response(JSON.stringify(body), { status });
    }),
  );
  return stub;
}

let brain: ReturnType<typeof stubBrain>;

beforeEach(() => {
  appQueryClient.clear();
  forgetBrainSessions();
  brain = stubBrain();
});
afterEach(() => {
  cleanup();
  appQueryClient.clear();
  vi.unstubAllGlobals();
});

const byId = (id: string) => screen.getByTestId(id);
const rows = () => screen.queryAllByTestId(/^brain-row-/).map((row) => row.dataset.testid);

function ask(text: string) {
  fireEvent.change(screen.getByPlaceholderText("Ask the brain…"), { target: { value: text } });
  fireEvent.click(screen.getByRole("button", { name: "Send" }));
}

function renderScreen(props: Partial<BrainChatScreenProps> = {}) {
  const all: BrainChatScreenProps = { brainHttpUrl: BRAIN, role: "sales", pubkey: KEY, communityHost: "acme.test", selfLabel: "Ana Ruiz", ...props };
  return render(<BrainChatScreen {...all} />);
}

/** The screen under a route that holds the contact, as the shell gives it. */
function RoutedScreen({ onRoute }: { onRoute(contact: string | null): void }) {
  const [contact, setContact] = useState<string | null>("C1");
  return (
    <BrainChatScreen
      brainHttpUrl={BRAIN}
      pubkey={KEY}
      communityHost="acme.test"
      contactId={contact}
      onContactIdChange={(next) => {
        onRoute(next);
        setContact(next);
      }}
    />
  );
}

describe("BrainChatScreen", () => {
  test("the header shows the memory mode of the brain's health", async () => {
    brain.health = { memory: { enabled: true, ok: false } };
    renderScreen();
    await waitFor(() => expect(byId("brain-memory-health").dataset.memoryStatus).toBe("fail-open"));
    expect(byId("brain-memory-health").textContent).toContain("Tessary is down");
    expect(within(byId("brain-content-header")).getByText("Brain")).toBeTruthy();
    expect(byId("brain-context-chip").textContent).toBe("Community");
    expect(screen.getByText(/Ask this Host's community memory/)).toBeTruthy();
  });

  test("a question and its answer: stored, with citation chips under the answer", async () => {
    const citations = [
      { source: "#sales", title: "Renewal call", snippet: "Ana asked for a quote", score: 0.9 },
      { source: "dm", title: "Ben", snippet: "see you", score: 0.4 },
    ];
    brain.replies.push({ body: { answer: "Ana wants a **quote**.", citations, mode: "hybrid" } });
    renderScreen();
    ask("  What does Ana want?  ");
    await screen.findByTestId("brain-bubble-brain");
    expect(rows()).toEqual(["brain-row-user-0", "brain-row-brain-1"]);
    expect(byId("brain-row-user-0").dataset.brainAlign).toBe("self");
    expect(byId("brain-bubble-user").textContent).toBe("What does Ana want?");
    expect([byId("brain-author-user-0").textContent, byId("brain-avatar-user-0").textContent]).toEqual(["Ana Ruiz", "AR"]);
    expect([byId("brain-author-brain-1").textContent, byId("brain-avatar-brain-1").textContent]).toEqual(["Brain", "BR"]);
    expect(byId("brain-citation-mode").textContent).toBe("hybrid");
    const chips = screen.getAllByTestId("brain-citation-chip");
    expect(chips.map((chip) => [chip.textContent, chip.title])).toEqual([
      ["Renewal call#sales", "Ana asked for a quote"],
      ["Bendm", "see you"],
    ]);
    expect(brain.sent[0]?.body).toMatchObject({ query: "What does Ana want?", role: "sales", communityHost: "acme.test" });
    expect((screen.getByPlaceholderText("Ask the brain…") as HTMLInputElement).value).toBe("");
    expect(loadBrainTranscript(KEY, "acme.test")).toEqual([
      { role: "user", text: "What does Ana want?" },
      { role: "brain", text: "Ana wants a **quote**.", citations, mode: "hybrid" },
    ]);
  });

  test("an attached answer puts the contact in the route, a 'multiple' one takes it out", async () => {
    const route = vi.fn();
    render(<RoutedScreen onRoute={route} />);
    expect(byId("brain-context-chip").dataset.contactId).toBe("C1");
    brain.replies.push({ body: { answer: "Found Ben.", crm: { status: "attached", contactId: "C2" } } });
    ask("Ben?");
    await waitFor(() => expect(byId("brain-context-chip").textContent).toBe("Attached · C2Clear"));
    expect(brain.sent[0]?.body).toMatchObject({ contactId: "C1", crmContext: { contactId: "C1" } });
    brain.replies.push({ body: { answer: "Several Bens.", crm: { status: "multiple" } } });
    ask("Which Ben?");
    await waitFor(() => expect(byId("brain-context-chip").textContent).toBe("Community"));
    expect(route.mock.calls).toEqual([["C2"], [null]]);
    expect(brain.sent[1]?.body).toMatchObject({ contactId: "C2" });
    ask("Anyone?");
    await waitFor(() => expect(brain.sent).toHaveLength(3));
    expect(brain.sent[2]?.body).not.toHaveProperty("contactId");
  });

  test("without a route the screen keeps the contact itself; Clear detaches it", async () => {
    const { rerender } = renderScreen({ contactId: " C7 " });
    expect(byId("brain-context-chip").textContent).toBe("Attached · C7Clear");
    fireEvent.click(within(byId("brain-context-chip")).getByRole("button", { name: "Clear" }));
    expect(byId("brain-context-chip").dataset.contactId).toBe("");
    rerender(<BrainChatScreen brainHttpUrl={BRAIN} pubkey={KEY} communityHost="acme.test" contactId="C8" />);
    expect(byId("brain-context-chip").dataset.contactId).toBe("C8");
  });

  test("an answer that arrives after a community switch lands in the old transcript only", async () => {
    saveBrainTranscript(KEY, "beta.test", [{ role: "user", text: "beta's question" }]);
    brain.hold = true;
    const route = vi.fn();
    const { rerender } = renderScreen({ onContactIdChange: route });
    ask("Acme question");
    await waitFor(() => expect(brain.held).toHaveLength(1));
    rerender(<BrainChatScreen brainHttpUrl={BRAIN} pubkey={KEY} communityHost="Beta.Test" onContactIdChange={route} />);
    expect(rows()).toEqual(["brain-row-user-0"]);
    expect(byId("brain-bubble-user").textContent).toBe("beta's question");
    await act(async () => brain.held[0]!({ body: { answer: "Acme answer", crm: { status: "attached", contactId: "C9" } } }));
    expect(rows()).toEqual(["brain-row-user-0"]);
    expect(route).not.toHaveBeenCalled();
    expect(loadBrainTranscript(KEY, "acme.test").map((t) => t.text)).toEqual(["Acme question", "Acme answer"]);
    expect(loadBrainTranscript(KEY, "beta.test").map((t) => t.text)).toEqual(["beta's question"]);
  });

  test("a send while a query is in flight, or of blanks, changes nothing", async () => {
    brain.hold = true;
    renderScreen();
    ask("   ");
    expect(rows()).toEqual([]);
    ask("first");
    await screen.findByTestId("brain-working");
    expect(screen.getByRole("button", { name: "Send" })).toHaveProperty("disabled", true);
    fireEvent.change(screen.getByPlaceholderText("Ask the brain…"), { target: { value: "second" } });
    fireEvent.submit(screen.getByRole("button", { name: "Send" }).closest("form")!);
    expect(rows()).toEqual(["brain-row-user-0"]);
    expect((screen.getByPlaceholderText("Ask the brain…") as HTMLInputElement).value).toBe("second");
    await waitFor(() => expect(brain.held).toHaveLength(1));
    await act(async () => brain.held[0]!({ body: { answer: "done" } }));
    expect(screen.queryByTestId("brain-working")).toBeNull();
    expect(brain.sent.map((s) => s.body.query)).toEqual(["first"]);
  });

  test("a failed query shows its message, keeps the question and clears with the next one", async () => {
    brain.replies.push({ status: 503, body: { message: "Tessary is warming up" } }, { status: 500, body: { message: "  " } });
    renderScreen();
    ask("one");
    expect((await screen.findByTestId("brain-error")).textContent).toBe("Tessary is warming up");
    ask("two");
    await waitFor(() => expect(byId("brain-error").textContent).toBe("Brain query failed (500)"));
    expect(rows()).toEqual(["brain-row-user-0", "brain-row-user-1"]);
    expect(loadBrainTranscript(KEY, "acme.test").map((t) => t.role)).toEqual(["user", "user"]);
  });

  test.each<[string, unknown, string | null]>([
    ["an answer that is no text", { answer: 42, citations: [] }, null],
    ["no answer at all", { citations: [{ source: "s", title: "t", snippet: "x", score: 1 }] }, null],
    ["a body that is a list", ["Ana"], null],
    ["citations of the wrong shapes and parts that are no records", { answer: "Ana wants a quote.", citations: [null, { title: 3 }, { source: "#s", title: "Call", snippet: "q", score: 1 }], memory: "denied", crm: 5 }, "Call#s"],
  ])("%s: an error line or the good parts, never a crash", async (_name, body, chip) => {
    brain.replies.push({ body });
    renderScreen();
    ask("What does Ana want?");
    if (chip === null) {
      expect((await screen.findByTestId("brain-error")).textContent).toBe("Brain answer could not be read");
      return;
    }
    await screen.findByTestId("brain-bubble-brain");
    expect(screen.getAllByTestId("brain-citation-chip").map((el) => el.textContent)).toEqual([chip]);
  });

  test("a question still out when the member leaves is shown with its answer on return; no second question goes out meanwhile", async () => {
    brain.hold = true;
    const first = renderScreen();
    ask("first");
    await waitFor(() => expect(brain.held).toHaveLength(1));
    first.unmount();

    renderScreen();
    expect(rows()).toEqual(["brain-row-user-0"]);
    expect(byId("brain-working")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Send" })).toHaveProperty("disabled", true);
    fireEvent.change(screen.getByPlaceholderText("Ask the brain…"), { target: { value: "second" } });
    fireEvent.submit(screen.getByRole("button", { name: "Send" }).closest("form")!);
    expect(rows()).toEqual(["brain-row-user-0"]);

    await act(async () => brain.held[0]!({ body: { answer: "first answer" } }));
    expect(rows()).toEqual(["brain-row-user-0", "brain-row-brain-1"]);
    expect(screen.getByRole("button", { name: "Send" })).toHaveProperty("disabled", false);
    brain.hold = false;
    ask("second");
    await waitFor(() => expect(rows()).toHaveLength(4));
    expect(loadBrainTranscript(KEY, "acme.test").map((t) => `${t.role} ${t.text}`)).toEqual(["user first", "brain first answer", "user second", "brain ok"]);
    expect(brain.sent.map((s) => s.body.query)).toEqual(["first", "second"]);
  });

  test("a storage that refuses every write keeps the question and its answer on screen", async () => {
    const restore = fillLocalStorage();
    try {
      brain.replies.push({ body: { answer: "Fridays." } });
      renderScreen();
      ask("When do we ship?");
      await screen.findByTestId("brain-bubble-brain");
      expect(rows()).toEqual(["brain-row-user-0", "brain-row-brain-1"]);
      expect(byId("brain-bubble-user").textContent).toBe("When do we ship?");
    } finally {
      restore();
    }
    expect(loadBrainTranscript(KEY, "acme.test")).toEqual([]);
  });

  test("without a key the turns are kept on screen only", async () => {
    brain.replies.push({ body: { answer: "hello" } });
    renderScreen({ pubkey: "" });
    ask("hi");
    await screen.findByTestId("brain-bubble-brain");
    expect(rows()).toEqual(["brain-row-user-0", "brain-row-brain-1"]);
    expect(brain.sent[0]?.headers).not.toHaveProperty("X-Platform-Pubkey");
    expect(localStorage.length).toBe(0);
  });
});

describe("BrainTurnRow", () => {
  const show = (turns: Parameters<typeof saveBrainTranscript>[2], selfLabel?: string) => {
    saveBrainTranscript(KEY, "acme.test", turns);
    renderScreen({ selfLabel });
  };

  test("customer files show as cards, without citations or a prose bubble", () => {
    const text = "2 matching customer files\nCustomer file · Ana\nId: c1\nSource: crm\nPhone: 555\n---\nCustomer file · Ben\nId: c2";
    show([{ role: "brain", text, citations: [{ source: "s", title: "t", snippet: "", score: 1 }], mode: "hybrid" }]);
    const cards = screen.getAllByTestId("brain-forth-card");
    expect(cards.map((c) => [within(c).getByTestId("brain-forth-name").textContent, within(c).getByTestId("brain-forth-id").textContent])).toEqual([
      ["Ana", "c1"],
      ["Ben", "c2"],
    ]);
    expect(within(cards[0]!).getByText("crm")).toBeTruthy();
    expect(within(cards[0]!).getByText("555")).toBeTruthy();
    expect(screen.queryByTestId("brain-citations")).toBeNull();
    expect(screen.queryByTestId("brain-bubble-brain")).toBeNull();
  });

  test("access denied: the first line above the answer, or the whole text when it has none", () => {
    show([
      { role: "brain", text: "Access denied for DMs.\nHere is what channels say.", denied: true },
      { role: "brain", text: "You may not see this member's files.", denied: true },
      { role: "brain", text: "Access denied for DMs.\nNot marked, so plain prose." },
    ]);
    const first = byId("brain-row-brain-0");
    expect(within(first).getByTestId("brain-access-denied").textContent).toBe("Access denied for DMs.");
    expect(within(first).getByTestId("brain-bubble-brain").textContent).toBe("Here is what channels say.");
    const second = byId("brain-row-brain-1");
    expect(within(second).getByTestId("brain-access-denied").textContent).toBe("You may not see this member's files.");
    expect(within(second).queryByTestId("brain-bubble-brain")).toBeNull();
    expect(within(byId("brain-row-brain-2")).queryByTestId("brain-access-denied")).toBeNull();
  });

  test.each([
    ["", "Member", "·"],
    ["  You ", "Member", "·"],
    ["ana", "ana", "AN"],
  ])("a member labelled %j is shown as %s (%s)", (label, shown, initials) => {
    show([{ role: "user", text: "q" }], label);
    expect([byId("brain-author-user-0").textContent, byId("brain-avatar-user-0").textContent]).toEqual([shown, initials]);
  });

  test("a user turn is never read as customer files; a seeded turn brings the demo banner", () => {
    show([{ role: "user", text: "[DEMO SEED] Customer file · Ana\nId: c1" }]);
    expect(screen.queryByTestId("brain-forth-card")).toBeNull();
    expect(byId("brain-bubble-user").textContent).toContain("Customer file · Ana");
    expect(byId("brain-demo-seed-banner").textContent).toMatch(/^DEMO SEED — local fake cache only\. Not Host Tessary\./);
  });
});
