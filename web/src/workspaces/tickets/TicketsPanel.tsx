// The settings view's ticket section: where this report would come from, the form to file one,
// and the board of the community's tickets.
import { useEffect, useRef, useState } from "react";
import { useSettings } from "../../platform/settings";
import { Button } from "../../platform/ui/Button";
import { cn } from "../../platform/ui/cn";
import { useServiceConfig } from "../../shell/communitySwitch/hooks";
import { TicketBoard } from "./TicketBoard";
import { TicketForm, draftComplete, type TicketDraft } from "./TicketForm";
import { useCreateSupportTicket, useSupportTickets, useUpdateTicketStatus } from "./hooks";
import { isLocalTicket } from "./localStore";
import { DEFAULT_TICKET_AREA, DEFAULT_TICKET_SEVERITY, SCREENSHOT_MAX_BYTES, SCREENSHOT_TOO_LARGE_MESSAGE, type SupportTicketInput } from "./model";
import { notifyTicketSubmitted, ticketContext, type TicketContext } from "./notice";
import { compressScreenshot } from "./screenshot";

export interface TicketsPanelProps {
  role: string;
  identityPubkey: string | null | undefined;
  activeBotChannelId: string | null | undefined;
}

export const SUBMITTED_TO_FACTORY = "Ticket submitted — surfaced on the Velkor factory board.";
export const SUBMITTED_TO_BOARD = "Ticket submitted — visible on the board below.";
export const SAVED_ON_DEVICE_ONLY = "Not sent: the directory could not be reached, so the ticket was saved on this device only.";

const EMPTY_DRAFT: TicketDraft = { title: "", repro: "", severity: DEFAULT_TICKET_SEVERITY, area: DEFAULT_TICKET_AREA, screenshotDataUrl: null };

/** Whether a message line reports a failure. */
export function isFailureMessage(message: string): boolean {
  return message === SCREENSHOT_TOO_LARGE_MESSAGE || message === SAVED_ON_DEVICE_ONLY || message.startsWith("Could not");
}

const errorText = (reason: unknown, fallback: string) => (reason instanceof Error && reason.message !== "" ? reason.message : fallback);

export function TicketsPanel({ role, identityPubkey, activeBotChannelId }: TicketsPanelProps) {
  const config = useServiceConfig();
  const settings = useSettings();
  const tickets = useSupportTickets(config, role);
  const create = useCreateSupportTicket(config, role);
  const move = useUpdateTicketStatus(config, role);

  // The context gathered for a bot channel; it counts only while that channel is the active one.
  const [gathered, setGathered] = useState<{ channel: string | null | undefined; context: TicketContext } | null>(null);
  const context = gathered !== null && gathered.channel === activeBotChannelId ? gathered.context : null;
  const [formShown, setFormShown] = useState(false);
  const [draft, setDraft] = useState<TicketDraft>(EMPTY_DRAFT);
  // A new generation gives a new form, so the file input forgets its choice too.
  const [generation, setGeneration] = useState(0);
  const [message, setMessage] = useState<string | null>(null);
  // Every screenshot choice, Cancel and submit starts a new turn. A compression that ends in an
  // older turn is of a file the member replaced, threw away or submitted without, so it is dropped.
  const screenshotTurn = useRef(0);

  useEffect(() => {
    let current = true;
    void ticketContext(activeBotChannelId).then((found) => {
      if (current) setGathered({ channel: activeBotChannelId, context: found });
    });
    return () => {
      current = false;
    };
  }, [activeBotChannelId]);

  const clearForm = () => {
    screenshotTurn.current += 1;
    setDraft(EMPTY_DRAFT);
    setGeneration((g) => g + 1);
    setFormShown(false);
    create.reset();
  };

  const chooseScreenshot = async (file: File | null) => {
    const turn = ++screenshotTurn.current;
    // The image chosen before is replaced now, not when the new one is ready: a submit meanwhile
    // must not send it.
    setDraft((d) => ({ ...d, screenshotDataUrl: null }));
    if (!file) return;
    if (file.size > SCREENSHOT_MAX_BYTES) return setMessage(SCREENSHOT_TOO_LARGE_MESSAGE);
    try {
      const screenshotDataUrl = await compressScreenshot(file);
      if (turn !== screenshotTurn.current) return;
      setDraft((d) => ({ ...d, screenshotDataUrl }));
      setMessage(null);
    } catch (reason) {
      if (turn !== screenshotTurn.current) return;
      setMessage(errorText(reason, "Could not process screenshot."));
    }
  };

  const submit = async () => {
    if (!draftComplete(draft) || create.isPending) return;
    screenshotTurn.current += 1;
    setMessage(null);
    const used = context ?? (await ticketContext(activeBotChannelId));
    const input: SupportTicketInput = {
      title: draft.title.trim(),
      repro: draft.repro.trim(),
      severity: draft.severity,
      area: draft.area,
      appVersion: used.appVersion,
      selectedBot: used.selectedBot,
    };
    if (identityPubkey) input.reporterPubkey = identityPubkey;
    const name = settings.profile.displayName.trim();
    if (name !== "") input.reporterName = name;
    if (draft.screenshotDataUrl) input.screenshotDataUrl = draft.screenshotDataUrl;
    let ticket;
    try {
      ticket = await create.mutateAsync(input);
    } catch {
      return; // the form keeps its content; the error shows under it
    }
    clearForm();
    // A ticket the directory did not take is on this device alone: saying it was submitted, or
    // announcing it, would tell the member someone will see it.
    if (isLocalTicket(ticket)) return setMessage(SAVED_ON_DEVICE_ONLY);
    void notifyTicketSubmitted(ticket);
    setMessage(ticket.factoryCardUrl ? SUBMITTED_TO_FACTORY : SUBMITTED_TO_BOARD);
  };

  const list = tickets.data ?? [];
  return (
    <section data-testid="settings-tickets-panel" className="space-y-4">
      <div className="flex items-center justify-between gap-3">
        <p data-testid="tickets-auto-context" className="text-xs text-muted-foreground">
          {context ? `v${context.appVersion} · ${context.selectedBot}` : "Collecting context…"}
        </p>
        <Button
          data-testid="tickets-toggle-form"
          size="sm"
          variant={formShown ? "ghost" : "default"}
          onClick={() => setFormShown((shown) => !shown)}
        >
          {formShown ? "Hide form" : "Submit ticket"}
        </Button>
      </div>
      {message !== null ? (
        <p data-testid="tickets-submit-message" role="status" className={cn("text-sm", isFailureMessage(message) ? "text-destructive" : "text-green-600")}>
          {message}
        </p>
      ) : null}
      {formShown ? (
        <TicketForm
          key={generation}
          draft={draft}
          onChange={(change) => setDraft((d) => ({ ...d, ...change }))}
          onScreenshot={(file) => void chooseScreenshot(file)}
          onSubmit={() => void submit()}
          onCancel={() => {
            clearForm();
            setMessage(null);
          }}
          pending={create.isPending}
          error={create.isError ? errorText(create.error, "Failed to submit ticket") : null}
        />
      ) : null}
      {tickets.isPending ? (
        <p className="text-sm text-muted-foreground">Loading tickets…</p>
      ) : tickets.isError ? (
        <p role="alert" className="text-sm text-destructive">
          {errorText(tickets.error, "Failed to load tickets")}
        </p>
      ) : (
        <TicketBoard tickets={list} statusPending={move.isPending} onStatusChange={(ticketId, status) => move.mutate({ ticketId, status })} />
      )}
    </section>
  );
}
