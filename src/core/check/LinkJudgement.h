#pragma once

#include "core/check/LinkQuality.h"
#include "core/check/LinkTarget.h"
#include "core/check/PageLinks.h"
#include "core/check/RobotsRules.h"

// The verdict on a fetched page's link: counts when at least one link to the target's page has no
// nofollow, sponsored or ugc in its rel, and the page may be indexed (no noindex, no nofollow for
// the page, robots.txt allows it, no canonical elsewhere). Otherwise does not count, with every
// fault that applies. textFound: the site's Minimum Required text or Preferred HTML Code was found
// on the page (a mention without a link). robots: the rules of the page's host.
//
// A canonical to the same address (ignoring the scheme, a leading "www.", the default port and
// the fragment) is not elsewhere.
LinkQuality judgeLink(
    const LinkTarget &target, const PageLinkFacts &facts, bool textFound, const RobotsRules::Verdict &robots);

// The judgement when there is no target, or the page could not be fetched.
LinkQuality notJudged(NotJudgedReason reason, const QString &target = QString());
