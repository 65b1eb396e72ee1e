import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeDirectory, type FakeDirectory } from "../../../test/fake-directory";
import type { CatalogConnector } from "../client";
import { IntegrationsPanel } from "./IntegrationsPanel";
import { renderWithQueries } from "./testPanels";

const KEY = "c".repeat(64);
const OPEN_URL = "plugin:opener|open_url";
const row = (id: string, fields: Partial<CatalogConnector> = {}): CatalogConnector => ({
  id,
  label: id.toUpperCase(),
  description: `${id} tools`,
  status: "off",
  scope: "host",
  connectable: true,
  oauthConfigured: true,
  ...fields,
});

let directory: FakeDirectory;
beforeEach(() => {
  directory = installFakeDirectory();
  directory.bridge.answer(OPEN_URL, { ok: null });
});
afterEach(() => vi.useRealTimers());

const byTestId = (id: string) => screen.getByTestId(id);
const catalogAsks = () => directory.requests.filter((r) => r.path === "/directory/connectors/catalog").length;
const opened = () => directory.bridge.callsOf(OPEN_URL).map((c) => c.args);

function showCatalog(rows: CatalogConnector[]) {
  directory.route("GET /connectors/catalog", { body: { connectors: rows } });
}

describe("the integrations panel", () => {
  test("what each row offers, by scope, state and role", async () => {
    const rows = [
      row("github"),
      row("jira", { oauthConfigured: false, configHint: "Set JIRA_CLIENT_ID on the Host." }),
      row("fax", { connectable: false }),
      row("drive", { scope: "user" }),
      row("slack", { status: "connected" }),
      row("pager", { status: "error" }),
      row("linear", { status: "connected", oauthConfigured: false }),
      row("notes", { scope: "user", oauthConfigured: false }),
    ];
    showCatalog(rows);
    const { rerender } = renderWithQueries(<IntegrationsPanel pubkey={KEY} appRole="admin" />);
    await screen.findByTestId("integrations-list");
    const text = (id: string) => byTestId(`integration-status-${id}`).textContent;
    expect(text("github")).toBe("GITHUBgithub toolsNot connectedConnect");
    expect(text("jira")).toBe("JIRAjira toolsSet JIRA_CLIENT_ID on the Host.Not connectedHost OAuth not configured");
    expect(text("fax")).toBe("FAXfax toolsNot connectedComing soon");
    expect(text("drive")).toBe("DRIVEdrive toolsNot connectedUse sidebar Plugins");
    expect(text("slack")).toBe("SLACKslack toolsConnectedDisconnect");
    expect(text("pager")).toBe("PAGERpager toolsErrorConnect");
    expect(text("linear")).toBe("LINEARlinear toolsConnectedHost OAuth not configuredDisconnect");
    expect(text("notes")).toBe("NOTESnotes toolsNot connectedHost OAuth not configuredUse sidebar Plugins");
    expect(screen.getByTestId("integration-drive-use-plugins")).toBeTruthy();
    expect(screen.getByTestId("integration-github-owner").getAttribute("placeholder")).toBe("Default owner (optional)");

    rerender(<IntegrationsPanel pubkey={KEY} appRole="support" />);
    expect(text("github")).toBe("GITHUBgithub toolsNot connectedAdmin connects for Host");
    expect(text("slack")).toBe("SLACKslack toolsConnectedAdmin connects for Host");
    expect(text("jira")).toBe("JIRAjira toolsSet JIRA_CLIENT_ID on the Host.Not connectedAdmin connects for Host");
    expect(text("notes")).toBe("NOTESnotes toolsNot connectedHost OAuth not configuredUse sidebar Plugins");
    expect(text("drive")).toBe("DRIVEdrive toolsNot connectedUse sidebar Plugins");
    expect(screen.queryByTestId("integration-github-owner")).toBeNull();
  });

  test("Connect sends the GitHub defaults and opens the vetted consent address once", async () => {
    showCatalog([row("github")]);
    directory.route("POST /connectors/github/connect", { body: { authorizeUrl: "  https://auth.example/github?state=1  " } });
    renderWithQueries(<IntegrationsPanel pubkey={KEY} appRole="admin" />);
    fireEvent.change(await screen.findByTestId("integration-github-owner"), { target: { value: " tavrinco " } });
    fireEvent.click(byTestId("integration-connect-github"));
    expect(byTestId("integration-connect-github").textContent).toBe("Opening…");
    await waitFor(() => expect(opened()).toEqual([{ url: "https://auth.example/github?state=1" }]));
    expect(directory.requests.find((r) => r.method === "POST")?.body).toEqual({ defaultOwner: "tavrinco" });
    await waitFor(() => expect(byTestId("integration-connect-github").textContent).toBe("Connect"));
    expect(screen.queryByTestId("integrations-error")).toBeNull();
  });

  test.each([
    ["no address", {}],
    ["a script address", { authorizeUrl: "javascript:alert(1)" }],
    ["an address with a password", { authorizeUrl: "https://user:pw@auth.example/" }],
    ["a file address", { authorizeUrl: "file:///etc/passwd" }],
  ])("an answer with %s opens nothing and says Connect failed", async (_, body) => {
    showCatalog([row("github")]);
    directory.route("POST /connectors/github/connect", { body });
    renderWithQueries(<IntegrationsPanel pubkey={KEY} appRole="admin" />);
    fireEvent.click(await screen.findByTestId("integration-connect-github"));
    expect((await screen.findByTestId("integrations-error")).textContent).toBe("Connect failed");
    expect(opened()).toEqual([]);
  });

  test("failures show the directory's message, else the fallback; a disconnect refreshes the list", async () => {
    showCatalog([row("github"), row("slack", { status: "connected" })]);
    directory.route("POST /connectors/github/connect", { status: 500, body: {} });
    directory.route("DELETE /connectors/slack", { status: 403, body: { error: "admin_required", message: "Admins only" } });
    renderWithQueries(<IntegrationsPanel pubkey={KEY} appRole="admin" />);
    fireEvent.click(await screen.findByTestId("integration-connect-github"));
    await waitFor(() => expect(byTestId("integrations-error").textContent).toBe("Directory request failed (500)"));
    fireEvent.click(byTestId("integration-disconnect-slack"));
    await waitFor(() => expect(byTestId("integrations-error").textContent).toBe("Admins only"));

    directory.route("DELETE /connectors/slack", { status: 204 });
    const before = catalogAsks();
    fireEvent.click(byTestId("integration-disconnect-slack"));
    await waitFor(() => expect(screen.queryByTestId("integrations-error")).toBeNull());
    await waitFor(() => expect(catalogAsks()).toBe(before + 1));
  });

  test("the catalogue is asked every 5 s while a connectable row is not connected, and no more once all are", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    showCatalog([row("github"), row("fax", { connectable: false })]);
    renderWithQueries(<IntegrationsPanel pubkey={KEY} appRole="admin" />);
    await screen.findByTestId("integrations-list");
    expect(catalogAsks()).toBe(1);
    await act(async () => void vi.advanceTimersByTime(5_000));
    await waitFor(() => expect(catalogAsks()).toBe(2));

    showCatalog([row("github", { status: "connected" }), row("fax", { connectable: false })]);
    await act(async () => void vi.advanceTimersByTime(5_000));
    await waitFor(() => expect(byTestId("integration-status-github").textContent).toContain("Connected"));
    const asked = catalogAsks();
    await act(async () => void vi.advanceTimersByTime(30_000));
    expect(catalogAsks()).toBe(asked);
  });

  test("a failed load shows its text alone", async () => {
    directory.route("GET /connectors/catalog", { status: 403, body: { error: "not_a_member", message: "Not a member" } });
    renderWithQueries(<IntegrationsPanel pubkey={KEY} appRole="admin" />);
    await waitFor(() => expect(document.body.textContent).toBe("Not a member"));
  });
});
