import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeAgentServices } from "../../../test/fake-agent-services";
import { installFakeDirectory } from "../../../test/fake-directory";
import { installFakeFrames } from "../../../test/fake-frames";
import { renderWithQueries } from "../../directory/panels/testPanels";
import { fetchHarnessBots, pickHarnessAgent } from "../harnessClient";
import { ComputerPanel, type ComputerPanelProps } from "./ComputerPanel";
import { TAUGHT_TASKS_KEY } from "./taughtTasks";

const HOST = "desk.tavrin.test";
const DESKTOP = `https://${HOST}/s/abc/desktop/vnc.html?session_token=t1`;

beforeEach(() => {
  installFakeFrames();
});

function props(over: Partial<ComputerPanelProps> = {}): ComputerPanelProps {
  return {
    expanded: true,
    onToggle: vi.fn(),
    harnessUrl: `https://${HOST}/s/abc/harness?session_token=t1`,
    remoteHarness: true,
    desktopUrl: DESKTOP,
    health: { app: "zarnobot", connected: true, stub: false, computerConnected: true, unauthorized: false },
    healthLoading: false,
    botsLoading: false,
    computerState: "ready",
    sseConnected: true,
    activeBot: undefined,
    sending: false,
    screenshotSrc: null,
    screenshotLoading: false,
    isolatedComputerHost: HOST,
    deskSource: "host-pool",
    onDeskSourceChange: vi.fn(),
    onReconnect: vi.fn(),
    onResetDesk: vi.fn(),
    onOpenSettings: vi.fn(),
    desk: { directoryHttpUrl: "", communityHost: "", pubkey: null, botChannel: "zezi-voz", sendReady: true, deskReady: true, sessionConnecting: false, poolError: null, deskOrigins: [`https://${HOST}`] },
    ...over,
  };
}

const show = (over: Partial<ComputerPanelProps> = {}) => {
  const all = props(over);
  const view = renderWithQueries(<ComputerPanel {...all} />);
  return { ...view, props: all, again: (more: Partial<ComputerPanelProps>) => view.rerender(<ComputerPanel {...all} {...more} />) };
};
const byId = (id: string) => screen.getByTestId(id);
const text = (id: string) => byId(id).textContent;
const frame = () => byId("computer-desktop-viewer") as HTMLIFrameElement;
const post = (status: string, source: Window | null = frame().contentWindow) =>
  act(() => {
    window.dispatchEvent(new MessageEvent("message", { data: { source: "tavrin-desktop", status }, source, origin: `https://${HOST}` }));
  });
const wrapper = () => frame().parentElement!;

describe("take control and hand back", () => {
  test("locked until live; the member drives while live; a dropped stream gives it back to the bot", () => {
    show({ activeBot: { id: "b1", name: "Grok helper", title: "", description: "", threadId: "b1", messages: [], busy: false, unread: false, computer: {} } });
    expect(frame().getAttribute("title")).toBe("Ostra computer desktop");
    expect(frame().getAttribute("src")).toBe(
      `${DESKTOP}&autoconnect=true&reconnect=true&reconnect_delay=2000&resize=scale&path=s%2Fabc%2Fdesktop%2Fwebsockify`,
    );
    expect(text("computer-control-status")).toBe("Desk connecting — Take control unlocks when the session is live.");
    expect((byId("computer-take-control") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByTestId("computer-control-chip")).toBeNull();

    post("connected");
    expect(byId("computer-control-status").dataset).toMatchObject({ holder: "bot", stream: "live" });
    expect(text("computer-control-chip")).toBe("Take control");
    fireEvent.click(byId("computer-take-control"));
    expect(wrapper().dataset.deskInteractive).toBe("true");
    expect(text("computer-control-status")).toBe("You have the wheel. Type and click on the desk, then hand it back when you are done.");
    expect(byId("computer-control-chip").dataset.holder).toBe("human");

    post("connecting");
    expect(wrapper().dataset.deskInteractive).toBe("false");
    expect(byId("computer-control-status").dataset.holder).toBe("bot");
    post("connected");
    fireEvent.click(byId("computer-control-chip"));
    expect(wrapper().dataset.deskInteractive).toBe("true");
    fireEvent.click(byId("computer-hand-back"));
    expect(wrapper().dataset.deskInteractive).toBe("false");
  });

  test("a message from another window does not unlock Take control", () => {
    show();
    post("connected", window);
    post("connected", null);
    expect((byId("computer-take-control") as HTMLButtonElement).disabled).toBe(true);
  });

  test.each([
    ["a javascript: desktop URL", "javascript:parent.alert(1)//?session_token=t"],
    ["a pool desk without its token", `https://${HOST}/s/abc/desktop/vnc.html`],
  ])("%s shows no frame and leaves the desk offline", (_, desktopUrl) => {
    show({ desktopUrl });
    expect(screen.queryByTestId("computer-desktop-viewer")).toBeNull();
    expect(byId("computer-control-status").dataset.holder).toBe("offline");
    expect(text("computer-control-status")).toBe("Desk offline — Take control unavailable until the session is live.");
    expect(text("computer-host-empty")).toBe("Host desk not connected — click Reconnect");
  });
});

describe("the pool desk", () => {
  test.each([
    ["connecting", { sessionConnecting: true, deskReady: false }, "Minting Host desk…", "Connecting to Host…"],
    ["failed", { poolError: "Desk limit reached (3/2) — queue position 4", deskReady: false }, "Desk limit reached (3/2) — queue position 4", "Host mint failed"],
  ])("%s: the surface and the status say so", (_, desk, surface, status) => {
    show({ desktopUrl: null, desk: { ...props().desk, ...desk } });
    expect(text("computer-desk-viewer-surface")).toContain(surface);
    expect(text("computer-status-label")).toBe(status);
    expect(text("computer-panel-subtitle")).toBe(`Host pool · ${HOST}`);
  });

  test("Sleep and Reconnect reach the shell; the local source has no Sleep", () => {
    const { props: given, again } = show();
    expect(byId("computer-reset-desk").getAttribute("title")).toBe("Sleep / reset Host desk");
    fireEvent.click(byId("computer-reset-desk"));
    fireEvent.click(byId("computer-reconnect"));
    expect([given.onResetDesk, given.onReconnect].map((f) => (f as ReturnType<typeof vi.fn>).mock.calls.length)).toEqual([1, 1]);
    again({ deskSource: "local", isolatedComputerHost: null, desktopUrl: null });
    expect(screen.queryByTestId("computer-reset-desk")).toBeNull();
    expect(text("computer-local-empty")).toBe("Local desk not running — start computer-desktop on this computer");
    expect(text("computer-status-label")).toBe("Connected");
    expect(text("computer-panel-subtitle")).toBe("Local desk · this computer");
  });
});

describe("the panel", () => {
  test("Runs on changes the source; Off and the close button close the panel", () => {
    const { props: given } = show();
    expect(screen.getByText("Host pool is the default Agents Computer. This computer is optional Local desk.")).toBeTruthy();
    fireEvent.click(byId("computer-desk-source-local"));
    expect(given.onDeskSourceChange).toHaveBeenCalledWith("local");
    fireEvent.click(byId("computer-desk-source-off"));
    fireEvent.click(byId("computer-panel-close"));
    expect(given.onToggle).toHaveBeenCalledTimes(2);
    fireEvent.click(byId("computer-open-settings"));
    expect(given.onOpenSettings).toHaveBeenCalledTimes(1);
  });

  test("the tabs keep the same frame; Browser names the desk and Reload loads it afresh", () => {
    show();
    const f = frame();
    fireEvent.click(byId("computer-tab-routines"));
    expect(screen.getByText("Routines are recurring tasks this agent runs on a schedule.")).toBeTruthy();
    fireEvent.click(byId("computer-tab-browser"));
    expect(frame()).toBe(f);
    expect(screen.getByText("Guest Chromium · Host desk")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Reload" }));
    expect(frame()).not.toBe(f);
  });

  test("full screen: Teach Task records until Stop, Collapse stops a running one", () => {
    show();
    fireEvent.click(byId("computer-viewer-open"));
    expect(byId("computer-desk-viewer-surface").dataset.fullscreen).toBe("true");
    const teach = byId("computer-teach-task");
    expect([teach.textContent, teach.getAttribute("title")]).toEqual(["Teach Task", "Teach Task"]);
    fireEvent.click(teach);
    expect([teach.textContent, teach.getAttribute("title")]).toEqual(["Stop", "Stop teaching"]);
    fireEvent.click(byId("computer-viewer-collapse"));
    expect(byId("computer-desk-viewer-surface").dataset.fullscreen).toBe("false");
    const [task] = JSON.parse(localStorage.getItem(TAUGHT_TASKS_KEY)!) as { botLabel: string; stoppedAt: number | null }[];
    expect(task).toMatchObject({ botLabel: "Ostra" });
    expect(task!.stoppedAt).toEqual(expect.any(Number));
  });

  test("working shows the working preview; the harness stream down shows Reconnecting…", () => {
    show({ sending: true, sseConnected: false });
    expect(byId("computer-working-preview")).toBeTruthy();
    expect(text("harness-sse-reconnecting")).toBe("Reconnecting…");
    expect(text("computer-status-label")).toBe("Computer working");
  });

  test("the Routines tab's test run goes by the panel's desk: its pool failure, then its harness once ready", async () => {
    const directory = installFakeDirectory();
    directory.route("GET /bots/zezi-voz/routines", { body: { routines: [] } });
    const desk = { ...props().desk, directoryHttpUrl: "https://acme.test/directory", communityHost: "acme.test", pubkey: "a".repeat(64) };
    const { again } = show({ desk: { ...desk, poolError: "Desk limit reached (3/2) — queue position 4", deskReady: false, sendReady: false } });
    fireEvent.click(byId("computer-tab-routines"));
    fireEvent.click(await screen.findByTestId("bot-routines-add"));
    expect(text("routine-form-test-run-hint")).toBe("Desk limit reached (3/2) — queue position 4");
    again({ desk });
    expect(screen.queryByTestId("routine-form-test-run-hint")).toBeNull();
  });

  test("polling that hands over equal inputs never recreates the frame", () => {
    const { again, props: given } = show();
    const f = frame();
    for (let i = 0; i < 20; i++) again({ desk: { ...given.desk } });
    expect(frame()).toBe(f);
  });
});

describe("malformed harness bots answers", () => {
  const good = { id: "b1", name: "Scout", threadId: "t1", messages: [{ id: "m1" }] };
  test.each<[string, unknown, string]>([
    ["a bot whose name is a number is dropped", { bots: [{ id: "b0", name: 42 }, good] }, "Scout"],
    ["null entries and bots without a text id are dropped", { bots: [null, { name: "Nameless" }, { id: 7, name: "Seven" }, good] }, "Scout"],
    ["messages that are no list read as none", { bots: [{ ...good, messages: { id: "m1" } }] }, "Scout"],
    ["a bots list that is an object gives no bot", { bots: { b1: good } }, "Ostra"],
    ["a body that is a list gives no bot", [good], "Ostra"],
  ])("%s", async (_name, body, shown) => {
    const services = installFakeAgentServices();
    services.route("GET", { status: 200, body });
    const answer = await fetchHarnessBots("http://127.0.0.1:8799");
    for (const bot of answer.bots) expect(bot.messages === undefined || Array.isArray(bot.messages)).toBe(true);
    show({ activeBot: pickHarnessAgent(answer.bots) });
    expect(screen.getByText(`${shown}'s screen`)).toBeTruthy();
  });
});
