import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import type { MediaAttachment } from "../../chat/events";
import { ChannelComposerFooter, footerPlaceholder, type ChannelComposerFooterProps } from "./ChannelComposerFooter";
import type { Attachments } from "./useAttachments";
import type { ChannelSend } from "./useChannelSend";

const PNG: MediaAttachment = { url: "https://media.example/x/cat.png", sha256: "1".repeat(64), size: 1, type: "image/png", filename: "cat.png" };

function fakeSend(over: Partial<ChannelSend> = {}, files: Partial<Attachments> = {}): ChannelSend {
  const attachments = {
    attachments: [],
    uploading: false,
    uploadError: null,
    isDragOver: false,
    fileInputRef: { current: null },
    removeAttachment: vi.fn(),
    handleDragEnter: vi.fn(),
    handleDragLeave: vi.fn(),
    handleDragOver: vi.fn(),
    handleDrop: vi.fn(),
    handlePaste: vi.fn(),
    onFileInputChange: vi.fn(),
    openFilePicker: vi.fn(),
    ...files,
  } as unknown as Attachments;
  return {
    draft: "",
    setDraft: vi.fn(),
    replyTo: null,
    setReplyTo: vi.fn(),
    attachments,
    pending: null,
    sending: false,
    sendError: null,
    showError: vi.fn(),
    sentVisible: false,
    canSubmit: false,
    submit: vi.fn(),
    working: false,
    workingLabel: "Sending…",
    rowsWithPending: (rows) => rows,
    ...over,
  };
}

const props = (over: Partial<ChannelComposerFooterProps> = {}): ChannelComposerFooterProps => ({
  send: fakeSend(),
  canSend: true,
  connected: true,
  connecting: false,
  label: "general",
  ...over,
});

test.each([
  [true, true, " design ", "Message design"],
  [true, true, "", "Message…"],
  [false, true, "design", "Select a channel…"],
  [false, false, "design", "Demo thread — community chat optional"],
])("placeholder: can send %s, connected %s, label %j", (canSend, connected, label, expected) => {
  expect(footerPlaceholder(canSend, connected, label)).toBe(expected);
});

describe("ChannelComposerFooter", () => {
  test("shows its lines top to bottom, and chips with remove buttons", () => {
    const send = fakeSend(
      { sendError: "relay refused", sentVisible: true },
      { attachments: [PNG], uploadError: "Files must be 25 MB or smaller.", isDragOver: true },
    );
    render(<ChannelComposerFooter {...props({ send, connecting: true })} />);
    const order = [...screen.getByTestId("channel-composer-footer").querySelectorAll("[data-testid]")]
      .map((el) => el.getAttribute("data-testid"))
      .filter((id) => ["relay-connecting", "channel-composer-error", "channel-composer-sent", "channel-composer-upload-error", "channel-composer-attachments", "channel-composer-drop", "chat-composer"].includes(id ?? ""));
    expect(order).toEqual(["relay-connecting", "channel-composer-error", "channel-composer-sent", "channel-composer-upload-error", "channel-composer-attachments", "channel-composer-drop", "chat-composer"]);
    expect(screen.getByTestId("relay-connecting").textContent).toBe("Connecting to community chat");
    fireEvent.click(screen.getByRole("button", { name: "Remove cat.png" }));
    expect(send.attachments.removeAttachment).toHaveBeenCalledWith(PNG.url);
  });

  test("without a channel to send to the composer is disabled, with no chips and no attaching", () => {
    const send = fakeSend({}, { attachments: [PNG] });
    render(<ChannelComposerFooter {...props({ send, canSend: false })} />);
    expect(screen.getByTestId<HTMLTextAreaElement>("channel-composer-input").disabled).toBe(true);
    expect(screen.getByTestId<HTMLTextAreaElement>("channel-composer-input").placeholder).toBe("Select a channel…");
    expect(screen.queryByTestId("channel-composer-attachments")).toBeNull();
    expect(screen.queryByTestId("channel-composer-attach")).toBeNull();
  });

  test("the footer is the drop target; clearing the reply goes through the send hook", () => {
    const send = fakeSend({ replyTo: { id: "m1", authorLabel: "Bob", text: "hi" } });
    render(<ChannelComposerFooter {...props({ send })} />);
    act(() => {
      fireEvent.dragEnter(screen.getByTestId("channel-composer-footer"));
      fireEvent.drop(screen.getByTestId("channel-composer-footer"));
    });
    expect(send.attachments.handleDragEnter).toHaveBeenCalled();
    expect(send.attachments.handleDrop).toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Cancel reply" }));
    expect(send.setReplyTo).toHaveBeenCalledWith(null);
  });
});
