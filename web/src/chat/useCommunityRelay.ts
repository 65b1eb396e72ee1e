// The live chat model of the active community, for React: one model object per mounted hook,
// connected to the page's identity, relay client, agent stream and edits store.
import { useEffect, useState, useSyncExternalStore } from "react";
import { cachedBrowserIdentity, getOrCreateIdentity, isPreviewHost, signEvent } from "../platform/identity";
import { nextFrame } from "./nextFrame";
import { writeShellErrorLog } from "../platform/shellErrorReport";
import { recordBootPhase } from "../platform/bootPhases";
import { appendAgentToken, clearAgentStream, getAgentStream } from "./agentStream";
import { addMessageEdit } from "./messageEdits";
import { RelayClient } from "./relayClient";
import { startEventVerifiers } from "./verifierPool";
import { CommunityRelayModel, type CommunityRelay, type RelayModelDeps } from "./relayModel";

/** The page's own services, as the model uses them. */
export function pageRelayModelDeps(): RelayModelDeps {
  return {
    createClient: (tenantUrl, sign, handlers) => new RelayClient(tenantUrl, sign, handlers),
    signEvent: (request) => signEvent(request),
    getOrCreateIdentity,
    cachedBrowserIdentity,
    isPreviewHost: () => isPreviewHost(),
    recordBootPhase,
    nextFrame,
    appendAgentToken,
    getAgentStream,
    clearAgentStream,
    addMessageEdit,
    writeErrorLog: writeShellErrorLog,
  };
}

/** The chat of the community at the tenant URL: its live state and actions. */
export function useCommunityRelay(tenantUrl: string, deps?: RelayModelDeps): CommunityRelay {
  const [model] = useState(() => new CommunityRelayModel(tenantUrl, deps ?? pageRelayModelDeps()));
  useEffect(() => {
    // The signature-check workers load while the identity is made and the socket opens, so they
    // are ready by the time the channel listing comes (until then events are checked here).
    startEventVerifiers();
    model.mount();
    return () => model.unmount();
  }, [model]);
  useEffect(() => {
    model.setTenantUrl(tenantUrl);
  }, [model, tenantUrl]);
  return useSyncExternalStore(model.subscribe, model.getState, model.getState);
}
