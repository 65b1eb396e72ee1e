import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { AddMembersDialog } from "../../shell/dialogs/AddMembersDialog";
import type { PickerInputs } from "../../shell/dialogs/pickerInputs";
import { dialogActionsFor, type DialogActions } from "./dialogActions";
import { useShellDialogState } from "./dialogState";

const ME = "a".repeat(64);
const ANN = "b".repeat(64);
const inputs: PickerInputs = {
  botEntries: [],
  rosterMembers: [
    { pubkey: ME, displayName: "Me Myself" },
    { pubkey: ANN, displayName: "Ann Lee" },
  ],
  ownKey: ME,
  userProfiles: new Map(),
  connected: true,
  agentPubkeys: new Map(),
};

/** The shell's add-members dialog on its real state and actions, with the relay's join given. */
function mount(joinChannelMember: (channelId: string, pubkey: string) => Promise<void>) {
  const shell: { actions?: DialogActions } = {};
  function Dialog() {
    const state = { ...useShellDialogState(), bumpRefresh: vi.fn(), setConversationError: vi.fn() };
    const actions = dialogActionsFor({
      connected: true,
      relay: { createChannel: vi.fn(), joinChannelMember },
      resolveRelayChannelId: () => null,
      state,
      navigate: vi.fn(),
      openConversation: vi.fn(),
    });
    shell.actions = actions;
    return (
      <AddMembersDialog
        {...inputs}
        open={state.addMembersChannel !== null}
        channelLabel={state.addMembersChannel}
        onClose={actions.closeAddMembers}
        onAdd={actions.addMembers}
        adding={state.addingMembers}
        error={state.addMembersError}
        existingMemberKeys={[]}
      />
    );
  }
  render(<Dialog />);
  return (change: (actions: DialogActions) => void) => act(() => change(shell.actions!));
}

describe("the add-members dialog's actions", () => {
  test.each([
    ["success", (finish: { resolve: () => void; reject: (e: Error) => void }) => finish.resolve()],
    ["refusal", (finish: { resolve: () => void; reject: (e: Error) => void }) => finish.reject(new Error("blocked: not allowed"))],
  ])("an add to #a answered (%s) after the dialog was closed and opened for #b acts only on #a's opening", async (_, settle) => {
    let finish = { resolve: () => {}, reject: (_error: Error) => {} };
    const join = vi.fn((_channel: string, _key: string) => new Promise<void>((resolve, reject) => (finish = { resolve, reject })));
    const shell = mount(join);
    shell((actions) => actions.openAddMembers("a"));
    fireEvent.click(screen.getByTestId("add-members-invite-ann-lee"));
    fireEvent.click(screen.getByTestId("add-members-submit"));
    expect(screen.getByTestId("add-members-submit").textContent).toBe("Adding…");
    expect(join).toHaveBeenCalledWith("a", ANN);

    fireEvent.click(screen.getByTestId("add-members-close"));
    shell((actions) => actions.openAddMembers("b"));
    expect(screen.getByTestId("add-members-dialog").textContent).toContain("Invite people and bots to #b.");
    expect(screen.getByTestId("add-members-submit").textContent).toBe("Add members");

    await act(async () => settle(finish));
    expect(screen.getByTestId("add-members-dialog").textContent).toContain("#b");
    expect(screen.queryByTestId("add-members-error")?.textContent ?? "").toBe("");
    expect(screen.getByTestId("add-members-submit").textContent).toBe("Add members");
  });
});
