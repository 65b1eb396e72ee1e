import { fireEvent, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeDirectory, type FakeDirectory } from "../../../test/fake-directory";
import { ConnectorStatusBadge } from "./ConnectorStatusBadge";
import { HostPluginsPanel, githubStatusText } from "./HostPluginsPanel";
import { renderWithQueries } from "./testPanels";

const KEY = "c".repeat(64);
const TOKEN = "ghp_secretsecretsecret";

let directory: FakeDirectory;
beforeEach(() => {
  directory = installFakeDirectory();
});

const byTestId = (id: string) => screen.getByTestId(id);
const field = (id: string) => byTestId(id) as HTMLInputElement;
const connectors = (list: unknown[]) => directory.route("GET /connectors", { body: { connectors: list } });

describe("the host plugins panel", () => {
  test.each([
    ["connected with a hint", { type: "github", status: "connected", hint: "tavrinco/platform" }, "Connected — tavrinco/platform", "Active"],
    ["connected", { type: "github", status: "connected" }, "Connected", "Active"],
    ["failed with a message", { type: "github", status: "error", errorMessage: "Bad credentials" }, "Bad credentials", "Error"],
    ["failed", { type: "github", status: "error" }, "Connection error", "Error"],
    ["pending", { type: "github", status: "pending" }, "Not connected", "Off"],
    ["absent", undefined, "Not connected", "Off"],
  ])("status when %s", (_, github, status, badge) => {
    expect(githubStatusText(github)).toBe(status);
    const { container } = renderWithQueries(<ConnectorStatusBadge connector={github} />);
    expect(container.textContent).toBe(badge);
  });

  test("members see the status only", async () => {
    connectors([{ type: "github", status: "connected", hint: "a/b" }]);
    renderWithQueries(<HostPluginsPanel pubkey={KEY} isAdmin={false} />);
    await waitFor(() => expect(byTestId("settings-plugin-github").textContent).toBe("GitHubStatusConnected — a/bActive"));
    expect(document.body.textContent).toContain("Only community admins can install or remove host plugins.");
    expect(screen.queryByTestId("settings-github-token")).toBeNull();
    expect(byTestId("settings-plugins-gmail-moved")).toBeTruthy();
    expect(byTestId("settings-plugins-calendar-moved")).toBeTruthy();
  });

  test("an admin connects with a masked token that is emptied after success and never logged", async () => {
    const log = [vi.spyOn(console, "log"), vi.spyOn(console, "warn"), vi.spyOn(console, "error"), vi.spyOn(console, "info"), vi.spyOn(console, "debug")];
    connectors([]);
    directory.route("POST /connectors/github", { body: { verified: false, verifyError: "rate limited" } });
    renderWithQueries(<HostPluginsPanel pubkey={KEY} isAdmin />);
    const token = await screen.findByTestId("settings-github-token");
    expect([token.getAttribute("type"), token.getAttribute("autocomplete")]).toEqual(["password", "off"]);
    expect(byTestId("settings-github-connect").textContent).toBe("Connect GitHub");
    expect((byTestId("settings-github-connect") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByTestId("settings-github-disconnect")).toBeNull();

    fireEvent.change(token, { target: { value: TOKEN } });
    fireEvent.change(field("settings-github-owner"), { target: { value: " tavrinco " } });
    fireEvent.change(field("settings-github-repo"), { target: { value: "  " } });
    connectors([{ type: "github", status: "connected", hint: "tavrinco" }]);
    fireEvent.click(byTestId("settings-github-connect"));
    await waitFor(() => expect(byTestId("settings-plugins-success").textContent).toBe("Saved, but verification failed: rate limited"));
    expect(directory.requests.find((r) => r.method === "POST")?.body).toEqual({ token: TOKEN, defaultOwner: "tavrinco" });
    expect(field("settings-github-token").value).toBe("");
    await waitFor(() => expect(byTestId("settings-github-connect").textContent).toBe("Update connection"));
    expect(byTestId("settings-github-disconnect")).toBeTruthy();
    expect(JSON.stringify(log.flatMap((spy) => spy.mock.calls))).not.toContain(TOKEN);
    expect(JSON.stringify({ ...localStorage, ...sessionStorage })).not.toContain(TOKEN);
  });

  test("a refused connect keeps the token and clears the success line; disconnect reports both ways", async () => {
    connectors([{ type: "github", status: "connected" }]);
    directory.route("POST /connectors/github", { body: { verified: true } });
    renderWithQueries(<HostPluginsPanel pubkey={KEY} isAdmin />);
    fireEvent.change(await screen.findByTestId("settings-github-token"), { target: { value: TOKEN } });
    fireEvent.click(byTestId("settings-github-connect"));
    await waitFor(() =>
      expect(byTestId("settings-plugins-success").textContent).toBe("GitHub connected for this community. Ostra can read issues and pull requests."),
    );

    directory.route("POST /connectors/github", { status: 400, body: { error: "bad_request" } });
    fireEvent.change(field("settings-github-token"), { target: { value: "ghp_other" } });
    fireEvent.click(byTestId("settings-github-connect"));
    await waitFor(() => expect(byTestId("settings-plugins-error").textContent).toBe("bad_request"));
    expect(screen.queryByTestId("settings-plugins-success")).toBeNull();
    expect(field("settings-github-token").value).toBe("ghp_other");

    directory.route("DELETE /connectors/github", { status: 500, body: {} });
    fireEvent.click(await screen.findByTestId("settings-github-disconnect"));
    await waitFor(() => expect(byTestId("settings-plugins-error").textContent).toBe("Directory request failed (500)"));
    directory.route("DELETE /connectors/github", { status: 204 });
    fireEvent.click(byTestId("settings-github-disconnect"));
    await waitFor(() => expect(byTestId("settings-plugins-success").textContent).toBe("Connector removed from this community."));
  });
});
