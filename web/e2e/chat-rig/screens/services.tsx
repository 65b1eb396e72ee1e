// The agent services of the active community through their two hooks: the presenter (its bots,
// the open bot's stream, desk and approval card) and a harness (its bots, stream, desk state and
// picture). Nothing runs until a test calls `window.servicesRig.mount(...)`; `read()` gives what
// the hooks hold as JSON, `select` opens another presenter bot, `sendTurn` sends to it.
import { useEffect, useState } from "react";
import { ApprovalCard } from "../../../src/agents/ApprovalCard";
import { useHarness } from "../../../src/agents/useHarness";
import { usePresenter, type Presenter } from "../../../src/agents/usePresenter";
import type { Harness } from "../../../src/agents/useHarness";
import { resolveServiceConfig } from "../../../src/platform/serviceConfig";
import type { ChatRigScreenProps } from "../rig";

export interface ServicesRigMount {
  /** The presenter bot to open (none: the presenter's lists only). */
  botId?: string | null;
  /** The harness to follow; none: no harness. */
  harnessUrl?: string;
  /** The harness's desk viewer: no pictures are polled with one. */
  desktopViewerUrl?: string;
}

export interface ServicesRigState {
  presenter: Omit<Presenter, "sendTurn" | "createBot" | "deleteBot" | "createAgentsFromRequest" | "decideApproval">;
  harness: Omit<Harness, "sendTurn">;
}

declare global {
  interface Window {
    servicesRig?: {
      mount(options: ServicesRigMount): void;
      select(botId: string | null): void;
      read(): ServicesRigState | null;
      sendTurn(text: string, options?: { botId?: string; channelId?: string }): Promise<string | null>;
    };
  }
}

const plain = <T,>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

function Services({ tenantUrl, memberKey, mount }: { tenantUrl: string; memberKey: string; mount: ServicesRigMount }) {
  const config = resolveServiceConfig(tenantUrl);
  const [botId, setBotId] = useState<string | null>(mount.botId ?? null);
  const presenter = usePresenter(config.presenterHttpUrl, botId, true, memberKey, config.kavelPublicHost);
  const harnessUrl = mount.harnessUrl ?? "";
  const harness = useHarness(harnessUrl, harnessUrl !== "", { memberPubkey: memberKey, desktopViewerUrl: mount.desktopViewerUrl });

  useEffect(() => {
    const rig = window.servicesRig;
    if (!rig) return;
    rig.select = setBotId;
    rig.read = () => plain({ presenter, harness });
    rig.sendTurn = (text, options) =>
      presenter.sendTurn(text, options).then(
        () => null,
        (error: unknown) => (error instanceof Error ? error.message : String(error)),
      );
  }, [presenter, harness]);

  return (
    <main className="mx-auto flex max-w-3xl flex-col gap-4 p-6 text-foreground">
      <section data-testid="rig-presenter" data-connected={presenter.connected} data-stream={presenter.sseConnected}>
        <h2 className="font-semibold">Presenter</h2>
        <ul>
          {presenter.bots.map((bot) => (
            <li key={bot.id} data-testid={`rig-presenter-bot-${bot.id}`} data-messages={bot.messages.length} data-busy={bot.busy}>
              {bot.name}
            </li>
          ))}
        </ul>
        <p data-testid="rig-presenter-desk">{presenter.joinUrl ?? "no desk"}</p>
        {presenter.pendingApproval && (
          <ApprovalCard
            approval={presenter.pendingApproval}
            deciding={presenter.approvalDeciding}
            onAllow={() => void presenter.decideApproval("allow")}
            onDeny={() => void presenter.decideApproval("deny")}
          />
        )}
      </section>
      {harnessUrl !== "" && (
        <section data-testid="rig-harness" data-connected={harness.health?.connected ?? false} data-stream={harness.sseConnected} data-desk={harness.computerState}>
          <h2 className="font-semibold">Harness</h2>
          <ul>
            {harness.bots.map((bot) => (
              <li key={bot.id} data-testid={`rig-harness-bot-${bot.id}`} data-messages={bot.messages?.length ?? 0}>
                {String(bot.name ?? bot.id)}
              </li>
            ))}
          </ul>
          {harness.screenshotSrc && <img data-testid="rig-harness-screenshot" alt="Desk" src={harness.screenshotSrc} />}
        </section>
      )}
    </main>
  );
}

export default function ServicesScreen({ relay, tenantUrl }: ChatRigScreenProps) {
  const [mounted, setMounted] = useState<{ n: number; options: ServicesRigMount } | null>(null);
  useEffect(() => {
    window.servicesRig = {
      mount: (options) => setMounted((last) => ({ n: (last?.n ?? 0) + 1, options })),
      select: () => {},
      read: () => null,
      sendTurn: () => Promise.resolve("not mounted"),
    };
    return () => {
      delete window.servicesRig;
    };
  }, []);
  if (!mounted || !relay.publicKey) return <p data-testid="rig-services-waiting">Waiting for a mount…</p>;
  return <Services key={mounted.n} tenantUrl={tenantUrl} memberKey={relay.publicKey} mount={mounted.options} />;
}
