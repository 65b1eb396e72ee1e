import { beforeEach, describe, expect, test } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { AppRoot } from "./AppRoot";

// A loopback community; the identity never answers, so nothing connects and the member has no key.
const REGISTRY = {
  hosts: [{ slug: "local", name: "local", host: "127.0.0.1:3999", hostOrigin: "http://127.0.0.1:3999", tenantUrl: "ws://127.0.0.1:3999" }],
  activeHostOrigin: "http://127.0.0.1:3999",
};

type Request = { method: string; url: string; body?: string };

let bridge: FakeBridge;
let answers: Map<string, (request: Request) => unknown>;

beforeEach(() => {
  localStorage.setItem("platform-host-registry", JSON.stringify(REGISTRY));
  window.history.replaceState({}, "", "#/");
  bridge = installFakeBridge();
  void bridge.hang("identity_get_or_create");
  answers = new Map();
  bridge.handle("host_http_request", (args) => {
    const request = args.request as Request;
    const answer = answers.get(`${request.method} ${new URL(request.url).pathname}`);
    return answer ? answer(request) : { status: 404, body: "{}" };
  });
});

const json = (body: unknown, status = 200) => () => ({ status, body: JSON.stringify(body), contentType: "application/json" });

describe("the shell's brain and liveness", () => {
  test("the sidebar's relay word is '…' until the first liveness answer", async () => {
    // Without an identity the relay does not try to connect, so the word is the liveness's.
    bridge.handle("identity_get_or_create", () => Promise.reject(new Error("no key store")));
    let answer: () => void = () => {};
    answers.set("GET /_liveness", () => new Promise((resolve) => (answer = () => resolve({ status: 503, body: "" }))));
    render(<AppRoot />);
    const card = await screen.findByTestId("sidebar-profile-card");
    await waitFor(() => expect(card.textContent).toContain("relay …"));
    await act(async () => answer());
    await waitFor(() => expect(card.textContent).toContain("relay error"));
  });

  test("#/brain shows the brain of the community; an attached answer puts the contact in the route, replacing it", async () => {
    answers.set("GET /_liveness", json({}));
    answers.set("GET /brain/health", json({ memory: { enabled: true, ok: false } }));
    answers.set("POST /brain/query", json({ answer: "Found Ben.", citations: [], crm: { status: "attached", contactId: "C2" } }));
    window.history.replaceState({}, "", "#/brain?contact=C1");
    render(<AppRoot />);
    await waitFor(() => expect(screen.getByTestId("brain-memory-health").dataset.memoryStatus).toBe("fail-open"));
    expect(screen.getByTestId("brain-context-chip").dataset.contactId).toBe("C1");
    const entries = window.history.length;
    fireEvent.change(screen.getByPlaceholderText("Ask the brain…"), { target: { value: "Who is Ben?" } });
    fireEvent.click(within(screen.getByTestId("brain-chat-screen")).getByRole("button", { name: "Send" }));
    await waitFor(() => expect(window.location.hash).toBe("#/brain?contact=C2"));
    expect(window.history.length).toBe(entries);
    await waitFor(() => expect(screen.getByTestId("brain-context-chip").dataset.contactId).toBe("C2"));
    const [query] = bridge.callsOf("host_http_request").map((c) => c.args.request as Request).filter((r) => r.url.endsWith("/brain/query"));
    expect(JSON.parse(query!.body!)).toMatchObject({ query: "Who is Ben?", communityHost: "127.0.0.1:3999", contactId: "C1" });
  });
});
