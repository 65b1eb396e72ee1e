import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { installFakeBridge } from "../../../test/fake-bridge";
import { transcriptToChatRows, type ChatRow } from "../../chat/chatRows";
import { AgentTurnPresence } from "./AgentTurnPresence";
import { ChatEmbed } from "./ChatEmbed";
import { ChatMarkup } from "./ChatMarkup";
import { ChatMessageList } from "./ChatMessageList";
import { ChatMessageRow } from "./ChatMessageRow";
import { ToolStepList } from "./ToolStepList";

const row = (id: string, over: Partial<ChatRow> = {}): ChatRow => ({ id, align: "other", authorLabel: "Ana", avatarInitials: "AN", text: `text ${id}`, rootId: id, ...over });

describe("ChatMarkup", () => {
  test("hostile text leaves only text, lists and vetted links", () => {
    const hostile = [
      "<img src=x onerror=\"window.__owned=1\"> **bold** [site](https://Example.com/a)",
      "1. [bad](javascript:alert(1)) and http://u:p@evil.com",
      "2. data:text/html,<script>x</script>",
    ].join("\n");
    const { container } = render(<ChatMarkup text={hostile} />);
    const markup = screen.getByTestId("chat-markup");
    const tags = [...markup.querySelectorAll("*")].map((el) => el.tagName.toLowerCase());
    expect(new Set(tags)).toEqual(new Set(["p", "strong", "a", "ol", "li"]));
    expect(container.querySelector("img, script")).toBeNull();
    const links = screen.getAllByTestId("chat-link");
    expect(links.map((a) => [a.getAttribute("href"), a.getAttribute("target"), a.getAttribute("rel")])).toEqual([["https://example.com/a", "_blank", "noopener noreferrer"]]);
    expect(markup.textContent).toContain("[bad](javascript:alert(1))");
    expect(markup.textContent).toContain("<img src=x onerror=");
  });

  test("tool markers are removed and an empty result draws nothing", () => {
    const { container, rerender } = render(<ChatMarkup text="TOOL=web_search" />);
    expect(container.innerHTML).toBe("");
    rerender(<ChatMarkup text={"- From: Ana\nSubject: Lunch"} />);
    expect(screen.getByTestId("chat-email-from").textContent).toBe("From Ana");
    expect(screen.getByTestId("chat-bullet-list")).toBeTruthy();
  });
});

describe("ToolStepList and the working widget", () => {
  test("card steps carry status, word and label", () => {
    render(
      <ToolStepList
        steps={[
          { id: "1", name: "gmail_search_messages", label: "x", status: "running" },
          { id: "2", name: "web_fetch", label: "x", status: "fail", ok: false },
          { id: "3", name: "", label: "send_dm", status: "done", detail: '{"items":[1]}' },
        ]}
      />,
    );
    const items = screen.getAllByRole("listitem");
    expect(items.map((li) => li.getAttribute("data-status"))).toEqual(["running", "fail", "done"]);
    expect(["1", "2", "3"].map((id) => screen.getByTestId(`chat-tool-step-status-${id}`).textContent)).toEqual(["Running", "Failed", "Done"]);
    expect(items[0]?.textContent).toContain("Search Gmail");
    expect(items[2]?.textContent).toContain("Send DM");
    expect(items[2]?.textContent).toContain("1 result");
  });

  test("presence counts the seconds since it appeared", () => {
    vi.useFakeTimers();
    try {
      render(<AgentTurnPresence label="Searching" />);
      expect(screen.getByTestId("agent-turn-presence-elapsed").textContent).toBe("0:00");
      act(() => void vi.advanceTimersByTime(61_000));
      expect(screen.getByTestId("agent-turn-presence-elapsed").textContent).toBe("1:01");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("ChatMessageRow", () => {
  test("a pending row offers no actions; a sent row offers them", () => {
    const handlers = { onReply: vi.fn(), onReact: vi.fn() };
    render(
      <>
        <ChatMessageRow row={row("pending:hi:", { align: "self", reactions: [{ content: "+", count: 1, reacted: true }] })} {...handlers} />
        <ChatMessageRow row={row("m1")} {...handlers} />
      </>,
    );
    expect(screen.queryByTestId("chat-actions-pending:hi:")).toBeNull();
    expect((screen.getByTestId("chat-reaction-pending:hi:-+") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Reply" }));
    expect(handlers.onReply).toHaveBeenCalledWith(expect.objectContaining({ id: "m1" }));
  });

  test("actions are offered only with a reply or react action: a thread action alone offers none", () => {
    const replies = { threadReplies: 2, onOpenThread: vi.fn() };
    const { rerender } = render(<ChatMessageRow row={row("m1")} {...replies} />);
    expect(screen.queryByTestId("chat-actions-m1")).toBeNull();
    rerender(<ChatMessageRow row={row("m1")} {...replies} onReply={vi.fn()} />);
    fireEvent.click(screen.getByTestId("chat-thread-m1"));
    expect(replies.onOpenThread).toHaveBeenCalledWith("m1");
  });

  test("an attachment off the community's media server is drawn as its file row and fetched by no one; a click opens it as a link", async () => {
    const bridge = installFakeBridge();
    bridge.handle("host_http_request", () => ({ status: 200, body: "", bodyBase64: "", contentType: "image/png" }));
    bridge.handle("identity_sign_event", (args) => ({ id: "e".repeat(64), pubkey: "a".repeat(64), sig: "f".repeat(128), ...(args.request as object) }));
    bridge.handle("plugin:opener|open_url", () => null);
    const hash = "ab".repeat(32);
    const attachment = (url: string) => ({ url, sha256: hash, type: "image/png", size: 10, filename: "x.png" });
    render(
      <ChatMessageRow
        row={row("m1", { attachments: [attachment("http://127.0.0.1:8799/api/x"), attachment(`http://127.0.0.1:8799/media/${hash}.png`)] })}
        tenantUrl="ws://127.0.0.1:3000"
      />,
    );
    await act(async () => {});
    const files = screen.getAllByTestId("chat-attachment-file");
    expect(files).toHaveLength(2);
    expect(bridge.callsOf("host_http_request")).toEqual([]);
    expect(bridge.callsOf("identity_sign_event")).toEqual([]);
    fireEvent.click(files[0]!);
    await act(async () => {});
    expect(bridge.callsOf("plugin:opener|open_url").map((c) => c.args.url)).toEqual(["http://127.0.0.1:8799/api/x"]);
    expect(bridge.callsOf("host_http_request")).toEqual([]);
  });

  test("the picker reacts and closes; Escape closes it", () => {
    const onReact = vi.fn();
    render(<ChatMessageRow row={row("m1")} onReact={onReact} />);
    fireEvent.click(screen.getByRole("button", { name: "Add reaction" }));
    const picker = screen.getByRole("listbox", { name: "React with emoji" });
    expect(within(picker).getAllByRole("button").slice(0, 3).map((b) => b.textContent)).toEqual(["👍", "👎", "❤️"]);
    fireEvent.click(within(picker).getByRole("button", { name: "React with 🎉" }));
    expect(onReact).toHaveBeenCalledWith(expect.objectContaining({ id: "m1" }), "🎉");
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Add reaction" }));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  test.each([
    [1, "1 reply"],
    [2, "2 replies"],
  ])("a root with %i replies reads %s and opens its thread", (count, label) => {
    const onOpenThread = vi.fn();
    render(<ChatMessageRow row={row("root")} onReply={vi.fn()} onOpenThread={onOpenThread} threadReplies={count} />);
    fireEvent.click(screen.getByTestId("chat-thread-root"));
    expect(screen.getByTestId("chat-thread-root").textContent).toBe(label);
    expect(onOpenThread).toHaveBeenCalledWith("root");
  });
});

describe("ChatEmbed", () => {
  test.each<[string, { kind: string; src: string; title: string }, string]>([
    ["an SVG data image", { kind: "image", src: "data:image/svg+xml,<svg onload=alert(1)>", title: "" }, "unavailable"],
    ["a script link", { kind: "link", src: "javascript:alert(1)", title: "" }, "text"],
    ["a raster data image", { kind: "image", src: "data:image/png;base64,AAAA", title: "Shot" }, "image"],
    ["a web link", { kind: "link", src: "www.example.com", title: "Example" }, "link"],
  ])("%s", (_name, embed, expected) => {
    render(<ChatEmbed embed={embed} />);
    const element = screen.getByTestId("chat-embed");
    const shown = screen.queryByTestId("chat-image-unavailable") ? "unavailable" : element.querySelector("img") ? "image" : element.tagName === "A" ? "link" : "text";
    expect(shown).toBe(expected);
    if (expected === "link") expect(element.getAttribute("href")).toBe("https://www.example.com/");
    if (expected === "text") expect(element.textContent).toBe("javascript:alert(1)");
    if (expected === "image") expect(element.querySelector("img")?.getAttribute("alt")).toBe("Shot");
  });
});

describe("a harness transcript's screenshots", () => {
  // A community on this computer: its media server is the relay's origin, its harness the pool's.
  const TENANT = "ws://127.0.0.1:3000";
  test.each([
    ["a loopback port that is not the community's harness", "http://127.0.0.1:8799/shot.png", "link"],
    ["a foreign origin", "https://tracker.example/p.png?u=1", "link"],
    ["the media server", "http://127.0.0.1:3000/shots/1.png", "image"],
  ])("on %s: %s is drawn as %s", (_name, src, shown) => {
    const bridge = installFakeBridge({});
    const [shot] = transcriptToChatRows([{ id: "s", kind: "screen", text: src }, { id: "t", kind: "text", role: "bot", text: "done" }], "Ostra", "Me");
    const { container } = render(<ChatEmbed embed={shot!.embed!} tenantUrl={TENANT} />);
    const element = screen.getByTestId("chat-embed");
    if (shown === "image") {
      expect(element.querySelector("img")?.getAttribute("src")).toBe(src);
    } else {
      // Nothing asks for the address while drawing: no image, no request; the member may open it.
      expect(container.querySelector("img")).toBeNull();
      expect(element.tagName).toBe("A");
      expect(element.getAttribute("href")).toBe(src);
      expect(element.textContent).toBe("Screenshot");
    }
    expect(bridge.calls).toEqual([]);
  });
});

describe("ChatMessageList", () => {
  function Bomb(): never {
    throw new Error("boom");
  }

  test("a row that throws is replaced; the others stay", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    // A reaction summary whose content is not text makes its row throw while drawing.
    const broken = row("bad", { reactions: [{ content: { toString: Bomb } as unknown as string, count: 1, reacted: false }] });
    render(<ChatMessageList messages={[row("a"), broken, row("c")]} />);
    expect(screen.getByTestId("chat-unreadable-bad").textContent).toBe("This message could not be read.");
    expect(screen.getByTestId("chat-row-a")).toBeTruthy();
    expect(screen.getByTestId("chat-row-c")).toBeTruthy();
  });

  test("fallbacks, timestamps by group, and the working block", () => {
    const { rerender } = render(<ChatMessageList messages={[]} loading loadingFallback={<p>loading</p>} emptyFallback={<p>empty</p>} />);
    expect(screen.getByText("loading")).toBeTruthy();
    rerender(<ChatMessageList messages={[]} loadingFallback={<p>loading</p>} emptyFallback={<p>empty</p>} />);
    expect(screen.getByText("empty")).toBeTruthy();
    const t = 1_700_000_000_000;
    rerender(
      <ChatMessageList
        messages={[row("a", { createdAt: t }), row("b", { createdAt: t + 300_000 }), row("c", { createdAt: t + 600_001 })]}
        working
        workingLabel="Ostra is working"
      />,
    );
    expect(["a", "b", "c"].map((id) => screen.queryByTestId(`chat-time-${id}`) !== null)).toEqual([true, false, true]);
    expect(screen.getByTestId("chat-working-widgets").textContent).toContain("Working");
  });

  test("the view follows the tail, and stays at the bottom while the last row grows", () => {
    let height = 1_000;
    const list = (rows: ChatRow[]) => <ChatMessageList messages={rows} />;
    const { rerender } = render(list([row("a"), row("s", { text: "he" })]));
    const el = screen.getByTestId("chat-message-list");
    Object.defineProperty(el, "scrollHeight", { get: () => height, configurable: true });
    Object.defineProperty(el, "clientHeight", { get: () => 400, configurable: true });
    rerender(list([row("a"), row("s", { text: "hel" }), row("n")]));
    expect(el.scrollTop).toBe(1_000);
    height = 1_200;
    rerender(list([row("a"), row("s", { text: "hel" }), row("n", { text: "streaming more" })]));
    expect(el.scrollTop).toBe(1_200);
    // Scrolled up: a growing tail or a reaction leaves the view alone.
    el.scrollTop = 100;
    fireEvent.scroll(el);
    height = 1_400;
    rerender(list([row("a", { reactions: [{ content: "+", count: 1, reacted: false }] }), row("s", { text: "hel" }), row("n", { text: "streaming more and more" })]));
    expect(el.scrollTop).toBe(100);
  });
});

describe("a long conversation", () => {
  test("mounts only rows near the view, opening at the last ones", () => {
    // The test page has no layout: the list is 600 px tall, every row 80 px.
    const heightOf = (el: HTMLElement) => (el.dataset.testid === "chat-message-list" ? 600 : 80);
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return heightOf(this);
    });
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return heightOf(this);
    });
    vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockReturnValue(800);
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(800);
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const height = heightOf(this);
      return { x: 0, y: 0, top: 0, left: 0, width: 800, height, right: 800, bottom: height, toJSON: () => ({}) } as DOMRect;
    });
    const rows = Array.from({ length: 500 }, (_, i) => row(`m${i}`));
    render(<ChatMessageList messages={rows} />);
    const mounted = screen.getAllByTestId(/^chat-row-/).map((el) => el.dataset.testid);
    expect(mounted.length).toBeLessThan(40);
    expect(mounted).toContain("chat-row-m499");
    expect(mounted).not.toContain("chat-row-m0");
  });
});
