import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { renderWithQueries } from "../../directory/panels/testPanels";
import { InviteNewUserDialog } from "../../directory/InviteNewUserDialog";
import { NewBotScreen, type NewBotScreenProps } from "./NewBotScreen";
import { NewMessageScreen, type NewMessageScreenProps } from "./NewMessageScreen";

const ME = "a".repeat(64);
const ANN = "b".repeat(64);
const ANNA = "c".repeat(64);

const byTestId = (id: string) => screen.getByTestId(id);
const type = (id: string, value: string) => fireEvent.change(byTestId(id), { target: { value } });
const sendButton = () => byTestId("new-dm-send") as HTMLButtonElement;

describe("NewMessageScreen", () => {
  function mount(change: Partial<NewMessageScreenProps> = {}) {
    const props: NewMessageScreenProps = {
      onOpenThread: vi.fn(),
      rosterMembers: [
        { pubkey: ME, displayName: "Me Myself", appRole: "admin" },
        { pubkey: ANN, displayName: "Ann Lee", appRole: "builder" },
        { pubkey: ANNA, displayName: "Anna Park", appRole: "sales" },
      ],
      ownKey: ME,
      userProfiles: new Map(),
      memberRole: "admin",
      inviteKey: ME,
      inviteDialog: InviteNewUserDialog,
      ...change,
    };
    renderWithQueries(<NewMessageScreen {...props} />);
    return props;
  }

  test("Send needs a message and one person: the chosen one, or the only suggestion left", () => {
    const props = mount();
    expect(screen.queryByTestId("new-dm-suggest-me-myself")).toBeNull();
    type("new-dm-message", "Hi there ");
    type("new-dm-to", "an");
    expect(sendButton().disabled).toBe(true);
    type("new-dm-to", "park");
    expect(sendButton().disabled).toBe(false);
    fireEvent.click(byTestId("new-dm-suggest-anna-park"));
    expect((byTestId("new-dm-to") as HTMLInputElement).value).toBe("Anna Park");
    expect(screen.queryByTestId("new-dm-suggest-anna-park")).toBeNull();
    type("new-dm-message", "  ");
    expect(sendButton().disabled).toBe(true);
    type("new-dm-message", " Hi Anna ");
    fireEvent.click(sendButton());
    expect(props.onOpenThread).toHaveBeenCalledWith(`tenant-member-${ANNA}`, "Hi Anna");
  });

  test("a double click on Send opens the thread once; Send reads \"Sending…\" until the channel is open", async () => {
    let opened: () => void = () => {};
    const props = mount({ onOpenThread: vi.fn(() => new Promise<void>((resolve) => (opened = resolve))) });
    type("new-dm-to", "park");
    type("new-dm-message", "Hi Anna");
    fireEvent.click(sendButton());
    fireEvent.click(sendButton());
    expect(props.onOpenThread).toHaveBeenCalledTimes(1);
    expect([sendButton().textContent, sendButton().disabled]).toEqual(["Sending…", true]);
    await act(async () => opened());
    expect([sendButton().textContent, sendButton().disabled]).toEqual(["Send", false]);
  });

  test.each<[string, string, string | null]>([
    ["a name no one has", "Zed", "Invite new user: Zed"],
    ["nothing typed", "", "Invite new user"],
    ["an address", "zed@ex.com", "Invite new user"],
    ["a person's exact name", "ann lee", null],
  ])("the invite entry for %s", (_, text, expected) => {
    mount();
    type("new-dm-to", text);
    expect(screen.queryByTestId("new-dm-invite")?.textContent ?? null).toBe(expected);
  });

  test("an address opens the invite form with it; other text opens it empty", () => {
    mount();
    type("new-dm-to", " zed@ex.com ");
    fireEvent.click(byTestId("new-dm-invite"));
    expect((byTestId("invite-new-user-email") as HTMLInputElement).value).toBe("zed@ex.com");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByTestId("invite-new-user-modal")).toBeNull();
    type("new-dm-to", "Zed");
    fireEvent.click(byTestId("new-dm-invite"));
    expect((byTestId("invite-new-user-email") as HTMLInputElement).value).toBe("");
  });

  test("a member of another role has no invite entry; without a key or a form it does nothing", () => {
    mount({ memberRole: "sales" });
    type("new-dm-to", "Zed");
    expect(screen.queryByTestId("new-dm-invite")).toBeNull();
    for (const change of [{ inviteKey: " " }, { inviteDialog: undefined }]) {
      cleanup();
      mount(change);
      type("new-dm-to", "Zed");
      expect((byTestId("new-dm-invite") as HTMLButtonElement).disabled).toBe(true);
    }
  });
});

describe("NewBotScreen", () => {
  const botEntries = [
    { id: "scout", label: "Scout" },
    { id: "scout-2", label: "Scout Two" },
    { id: "ledger", label: "Ledger", subtitle: "Books" },
  ];
  function mount(change: Partial<NewBotScreenProps> = {}) {
    const props: NewBotScreenProps = {
      botEntries,
      onOpenBot: vi.fn(),
      onBotCreated: vi.fn(),
      hostBots: { create: vi.fn(() => Promise.resolve("bot-new")), open: vi.fn() },
      ...change,
    };
    render(<NewBotScreen {...props} />);
    return props;
  }
  const enter = async (text: string) => {
    type("new-bot-to", text);
    fireEvent.keyDown(byTestId("new-bot-to"), { key: "Enter" });
    await act(async () => {});
  };

  test.each<[string, string, string]>([
    ["the only suggestion", "ledg", "ledger"],
    ["the bot named exactly, in any case, among several", "SCOUT", "scout"],
  ])("Enter opens %s", async (_, text, id) => {
    const props = mount();
    await enter(text);
    expect(props.onOpenBot).toHaveBeenCalledWith(id);
    expect(props.hostBots!.create).not.toHaveBeenCalled();
  });

  test("Enter with a new name makes the bot on the host, then opens it", async () => {
    const props = mount();
    expect(byTestId("new-bot-create").textContent).toBe("Create new Bot");
    type("new-bot-to", "  Quill ");
    expect(byTestId("new-bot-create").textContent).toBe("Create new Bot: Quill");
    await enter("  Quill ");
    expect(props.hostBots!.create).toHaveBeenCalledWith("Quill");
    expect(props.onBotCreated).toHaveBeenCalled();
    expect(props.hostBots!.open).toHaveBeenCalledWith("bot-new");
    expect(props.onOpenBot).not.toHaveBeenCalled();
  });

  test("a failed creation says why, or that the bot could not be made", async () => {
    const create = vi.fn().mockRejectedValueOnce(new Error("presenter: name taken")).mockRejectedValueOnce(new Error(""));
    const props = mount({ hostBots: { create, open: vi.fn() } });
    fireEvent.click(byTestId("new-bot-create"));
    await act(async () => {});
    expect(create).toHaveBeenCalledWith("New Bot");
    expect(byTestId("new-bot-create-error").textContent).toBe("presenter: name taken");
    await enter("Quill");
    expect(byTestId("new-bot-create-error").textContent).toBe("Could not create bot");
    expect(props.onBotCreated).not.toHaveBeenCalled();
  });

  test("a suggestion opens at once; without a host the built-in agent opens", async () => {
    const props = mount({ hostBots: undefined });
    fireEvent.click(byTestId("new-bot-suggest-scout-two"));
    expect(props.onOpenBot).toHaveBeenLastCalledWith("scout-2");
    await enter("Quill");
    expect(props.onOpenBot).toHaveBeenLastCalledWith("zezi-voz");
  });
});
