import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { readCreateChannelDraft, saveCreateChannelDraft } from "../../chat/localChannels";
import { AddMembersDialog, type AddMembersDialogProps } from "./AddMembersDialog";
import { CreateChannelDialog, type CreateChannelDialogProps } from "./CreateChannelDialog";
import type { PickerInputs } from "./pickerInputs";
import { wholeClick } from "../../../test/clicks";

const ME = "a".repeat(64);
const ANN = "b".repeat(64);
const CY = "c".repeat(64);
const SCOUT_KEY = "f".repeat(64);

const inputs: PickerInputs = {
  botEntries: [
    { id: "scout", label: "Scout" },
    { id: "keyless", label: "Keyless" },
  ],
  rosterMembers: [
    { pubkey: ME, displayName: "Me Myself" },
    { pubkey: ANN, displayName: "Ann Lee" },
    { pubkey: CY, displayName: "Cy Park" },
  ],
  ownKey: ME,
  userProfiles: new Map(),
  connected: true,
  agentPubkeys: new Map([["scout", SCOUT_KEY.toUpperCase()]]),
};

const byTestId = (id: string) => screen.getByTestId(id);
const button = (id: string) => byTestId(id) as HTMLButtonElement;

describe("CreateChannelDialog", () => {
  function mount(change: Partial<CreateChannelDialogProps> = {}) {
    const props: CreateChannelDialogProps = { ...inputs, open: true, onClose: vi.fn(), onCreate: vi.fn(), creating: false, ...change };
    const view = render(<CreateChannelDialog {...props} />);
    return { props, rerender: (next: Partial<CreateChannelDialogProps>) => view.rerender(<CreateChannelDialog {...props} {...next} />) };
  }

  test("the draft is read on opening, kept on every edit, and survives closing; the choice does not", () => {
    saveCreateChannelDraft("launch", "private");
    const { rerender } = mount();
    const name = byTestId("create-channel-name") as HTMLInputElement;
    expect([name.value, document.activeElement]).toEqual(["launch", name]);
    expect((byTestId("create-channel-visibility-private") as HTMLInputElement).checked).toBe(true);
    fireEvent.change(name, { target: { value: "launch-week" } });
    fireEvent.click(byTestId("create-channel-visibility-open"));
    fireEvent.click(byTestId("create-channel-invite-ann-lee"));
    expect(readCreateChannelDraft()).toEqual({ name: "launch-week", visibility: "open" });

    rerender({ open: false });
    rerender({ open: true });
    expect((byTestId("create-channel-name") as HTMLInputElement).value).toBe("launch-week");
    expect((byTestId("create-channel-invite-check-ann-lee") as HTMLInputElement).checked).toBe(false);
  });

  test("create hands over the trimmed name, the visibility and the chosen keys, and empties the draft", () => {
    saveCreateChannelDraft("", "open");
    const { props, rerender } = mount();
    expect(button("create-channel-submit").disabled).toBe(true);
    fireEvent.change(byTestId("create-channel-name"), { target: { value: "   " } });
    expect(button("create-channel-submit").disabled).toBe(true);
    fireEvent.change(byTestId("create-channel-name"), { target: { value: "  war room " } });
    fireEvent.click(byTestId("create-channel-visibility-private"));
    fireEvent.click(byTestId("create-channel-invite-scout"));
    fireEvent.click(byTestId("create-channel-invite-cy-park"));
    fireEvent.click(button("create-channel-submit"));
    expect(props.onCreate).toHaveBeenCalledWith("war room", "private", [SCOUT_KEY, CY]);
    // Emptied at once, whatever the creation comes to: the dialog, still open, keeps its fields.
    expect(readCreateChannelDraft()).toEqual({ name: "", visibility: "open" });
    rerender({ creating: true });
    expect([button("create-channel-submit").textContent, button("create-channel-submit").disabled]).toEqual(["Creating…", true]);
    rerender({ open: false, creating: false });
    rerender({ open: true });
    expect((byTestId("create-channel-name") as HTMLInputElement).value).toBe("");
  });

  test("only bots with a key are offered, and no people while disconnected", () => {
    mount({ connected: false });
    expect(screen.queryByTestId("create-channel-invite-scout")).not.toBeNull();
    expect(screen.queryByTestId("create-channel-invite-keyless")).toBeNull();
    expect(screen.queryByTestId("create-channel-invite-ann-lee")).toBeNull();
  });

  test("Escape, the backdrop, the close button and Cancel close; a click inside does not", () => {
    const { props } = mount();
    fireEvent.click(byTestId("create-channel-dialog"));
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: "Escape" });
    wholeClick(byTestId("create-channel-dialog").parentElement!);
    fireEvent.click(byTestId("create-channel-close"));
    fireEvent.click(screen.getByText("Cancel"));
    expect(props.onClose).toHaveBeenCalledTimes(4);
  });
});

describe("AddMembersDialog", () => {
  function mount(change: Partial<AddMembersDialogProps> = {}) {
    const props: AddMembersDialogProps = {
      ...inputs,
      open: true,
      channelLabel: "crew",
      onClose: vi.fn(),
      onAdd: vi.fn(),
      adding: false,
      existingMemberKeys: [ANN.toUpperCase()],
      ...change,
    };
    const view = render(<AddMembersDialog {...props} />);
    return { props, rerender: (next: Partial<AddMembersDialogProps>) => view.rerender(<AddMembersDialog {...props} {...next} />) };
  }

  test("those already in are not offered; the button counts the choice and hands its keys over", () => {
    const { props } = mount();
    expect(byTestId("add-members-dialog").textContent).toContain("Invite people and bots to #crew.");
    expect(screen.queryByTestId("add-members-invite-ann-lee")).toBeNull();
    expect([button("add-members-submit").textContent, button("add-members-submit").disabled]).toEqual(["Add members", true]);
    fireEvent.click(byTestId("add-members-invite-cy-park"));
    fireEvent.click(byTestId("add-members-invite-scout"));
    expect(button("add-members-submit").textContent).toBe("Add 2");
    fireEvent.click(button("add-members-submit"));
    expect(props.onAdd).toHaveBeenCalledWith([CY, SCOUT_KEY]);
  });

  test("while adding the button waits; the shell's error is shown; reopened, the choice is empty", () => {
    const { rerender } = mount({ channelLabel: null });
    expect(byTestId("add-members-dialog").textContent).toContain("Invite people and bots to this channel.");
    fireEvent.click(byTestId("add-members-invite-cy-park"));
    rerender({ adding: true });
    expect([button("add-members-submit").textContent, button("add-members-submit").disabled]).toEqual(["Adding…", true]);
    rerender({ adding: false, error: "Only a channel admin can add members to this channel." });
    expect(byTestId("add-members-error").textContent).toBe("Only a channel admin can add members to this channel.");
    rerender({ open: false });
    rerender({ open: true, error: null });
    expect(button("add-members-submit").textContent).toBe("Add members");
  });
});
