import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { updateSettings } from "../../platform/settings";
import { Composer, type ComposerProps } from "./Composer";

const PEOPLE = [
  { id: "alice", label: "Alice" },
  { id: "malik", label: "Malik" },
  { id: "bob", label: "Bob" },
];

function Harness(props: Partial<ComposerProps> & { initial?: string }) {
  const { initial = "", ...rest } = props;
  const [draft, setDraft] = useState(initial);
  return (
    <div>
      <p data-testid="outside">outside</p>
      <Composer
        draft={draft}
        onDraftChange={setDraft}
        placeholder="Message general"
        canSubmit={draft.trim() !== ""}
        onSubmit={() => undefined}
        inputTestId="input"
        sendTestId="send"
        mentionCandidates={PEOPLE}
        {...rest}
      />
    </div>
  );
}

const input = () => screen.getByTestId<HTMLTextAreaElement>("input");

function type(value: string, caret = value.length) {
  fireEvent.change(input(), { target: { value, selectionStart: caret, selectionEnd: caret } });
}

beforeEach(() => {
  updateSettings({ customEmoji: [{ shortcode: "party", emoji: "🎉" }, { shortcode: "ship", emoji: "🚢" }] });
});

describe("mentions", () => {
  test("@ and two letters list the matches; choosing one leaves the caret after the blank", async () => {
    render(<Harness />);
    type("hi @al");
    const list = screen.getByTestId("chat-composer-mentions");
    expect([...list.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Alice", "Malik"]);
    fireEvent.click(screen.getByTestId("chat-composer-mention-alice"));
    expect(input().value).toBe("hi @Alice ");
    expect(screen.queryByTestId("chat-composer-mentions")).toBeNull();
    await waitFor(() => expect([input().selectionStart, input().selectionEnd]).toEqual([10, 10]));
    expect(document.activeElement).toBe(input());
  });

  test("an @ inside a word opens nothing; a blank ends the list", () => {
    render(<Harness />);
    type("mail a@b");
    expect(screen.queryByTestId("chat-composer-mentions")).toBeNull();
    type("@al");
    expect(screen.getByTestId("chat-composer-mentions")).toBeTruthy();
    type("@al ");
    expect(screen.queryByTestId("chat-composer-mentions")).toBeNull();
  });

  test("the mention button inserts an @ and lists everyone, and toggles the list shut", () => {
    render(<Harness initial="hi " />);
    fireEvent.click(screen.getByRole("button", { name: "Mention" }));
    expect(input().value).toBe("hi @");
    expect(screen.getByTestId("chat-composer-mentions").querySelectorAll("button")).toHaveLength(3);
    fireEvent.click(screen.getByRole("button", { name: "Mention" }));
    expect(screen.queryByTestId("chat-composer-mentions")).toBeNull();
    expect(input().value).toBe("hi @");
  });
});

describe("overlays", () => {
  test("the emoji panel offers exactly the member's emoji and inserts the one chosen", async () => {
    render(<Harness initial="go" />);
    fireEvent.click(screen.getByRole("button", { name: "Insert emoji" }));
    const panel = screen.getByTestId("chat-composer-emoji");
    expect([...panel.querySelectorAll("button")].map((b) => [b.getAttribute("aria-label"), b.textContent])).toEqual([
      ["party", "🎉"],
      ["ship", "🚢"],
    ]);
    fireEvent.click(screen.getByTestId("chat-composer-emoji-ship"));
    expect(input().value).toBe("go🚢");
    expect(screen.queryByTestId("chat-composer-emoji")).toBeNull();
    await waitFor(() => expect(input().selectionStart).toBe(4));
  });

  test("one overlay at a time; an outside press or Escape closes it, a press inside does not", () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "Insert emoji" }));
    fireEvent.click(screen.getByRole("button", { name: "Text formatting" }));
    expect(screen.queryByTestId("chat-composer-emoji")).toBeNull();
    fireEvent.mouseDown(screen.getByTestId("chat-composer-format"));
    expect(screen.getByTestId("chat-composer-format")).toBeTruthy();
    fireEvent.mouseDown(screen.getByTestId("outside"));
    expect(screen.queryByTestId("chat-composer-format")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Insert emoji" }));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByTestId("chat-composer-emoji")).toBeNull();
  });

  test("bold on an empty selection puts the caret between the markers", async () => {
    render(<Harness initial="hi " />);
    fireEvent.click(screen.getByRole("button", { name: "Text formatting" }));
    fireEvent.click(screen.getByTestId("chat-composer-format-bold"));
    expect(input().value).toBe("hi ****");
    await waitFor(() => expect(input().selectionStart).toBe(5));
  });

  test("the attach entry of the emoji panel opens the file picker, and only when attaching is allowed", () => {
    const openFilePicker = vi.fn();
    const attach = { fileInputRef: { current: null }, uploading: false, onFileInputChange: vi.fn(), openFilePicker, handlePaste: vi.fn() };
    const { rerender } = render(<Harness attach={attach} />);
    fireEvent.click(screen.getByRole("button", { name: "Insert emoji" }));
    expect(screen.queryByTestId("chat-composer-menu-attach")).toBeNull();
    expect(screen.queryByTestId("channel-composer-file")).toBeNull();
    rerender(<Harness attach={attach} canAttach />);
    fireEvent.click(screen.getByTestId("chat-composer-menu-attach"));
    expect(openFilePicker).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("chat-composer-emoji")).toBeNull();
    rerender(<Harness attach={{ ...attach, uploading: true }} canAttach />);
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Attach file" }).disabled).toBe(true);
  });
});

describe("keys", () => {
  test.each([
    ["Enter submits", { key: "Enter" }, 1, true],
    ["Shift+Enter makes a line break", { key: "Enter", shiftKey: true }, 0, false],
    ["Enter while an input method composes belongs to it", { key: "Enter", isComposing: true }, 0, false],
    ["the same, as older engines report it", { key: "Enter", keyCode: 229 }, 0, false],
  ])("%s", (_name, key, submits, suppressed) => {
    const onSubmit = vi.fn();
    render(<Harness initial="hello" onSubmit={onSubmit} />);
    const notCancelled = fireEvent.keyDown(input(), key);
    expect(onSubmit).toHaveBeenCalledTimes(submits);
    expect(notCancelled).toBe(!suppressed);
  });

  test("Enter with nothing to send suppresses the line break and submits nothing", () => {
    const onSubmit = vi.fn();
    render(<Harness onSubmit={onSubmit} />);
    expect(fireEvent.keyDown(input(), { key: "Enter" })).toBe(false);
    expect(onSubmit).not.toHaveBeenCalled();
  });
});

test("layout: reply banner, send state, growth up to 160 px", () => {
  const onClearReply = vi.fn();
  const { rerender } = render(<Harness replyTo={{ authorLabel: "Bob", text: "line one\nline two" }} onClearReply={onClearReply} />);
  const banner = screen.getByTestId("chat-composer-reply");
  expect(banner.textContent).toContain("Replying to Bob");
  expect(banner.textContent).toContain("line one line two");
  fireEvent.click(screen.getByRole("button", { name: "Cancel reply" }));
  expect(onClearReply).toHaveBeenCalled();
  expect(screen.getByRole<HTMLButtonElement>("button", { name: "Send" }).disabled).toBe(true);

  Object.defineProperty(HTMLTextAreaElement.prototype, "scrollHeight", { configurable: true, get: () => 400 });
  try {
    act(() => type("a\nb\nc\nd\ne\nf\ng\nh\ni"));
    expect(input().style.height).toBe("160px");
  } finally {
    delete (HTMLTextAreaElement.prototype as { scrollHeight?: number }).scrollHeight;
  }
  expect(screen.getByRole<HTMLButtonElement>("button", { name: "Send" }).disabled).toBe(false);
  rerender(<Harness sending />);
  expect(screen.getByRole<HTMLButtonElement>("button", { name: "Send" }).disabled).toBe(true);
});
