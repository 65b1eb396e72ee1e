// The small rules with which the shell decides whether the computer panel belongs on screen.

export interface BotSessionFlags {
  isGrokBotSession?: boolean;
  isPresenterBotSession?: boolean;
  channelKind?: string | null;
}

/** The conversation is with an agent: the built-in agent's session, a presenter bot, or a bot channel. */
export function isBotSession({ isGrokBotSession, isPresenterBotSession, channelKind }: BotSessionFlags): boolean {
  return Boolean(isGrokBotSession || isPresenterBotSession || channelKind === "bot");
}

export function isBotSelected({ botSelected }: { botSelected?: boolean }): boolean {
  return botSelected === true;
}

/** The override when it is truthy, else the value. */
export function preferOverride<T>(value: T, override: T | null | undefined): T {
  return override ? override : value;
}

/** The computer panel starts folded. */
export function alwaysFalse(): false {
  return false;
}
