#pragma once

// View records of the personal-information side: events, contacts, tasks,
// notes, out-of-office settings, the outcome of a PIM synchronisation,
// signatures with their structured details, and the contact data found in a
// mail signature with the results of comparing and taking it over. Written
// as the records of shell/dto_mail.hpp are: every key, in declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/komposition/signatur_angaben.hpp"
#include "app/komposition/signaturen.hpp"
#include "app/pim/sichten_pim.hpp"
#include "app/konten/sichten_konto.hpp"
#include "core/json.hpp"
#include "core/model.hpp"

namespace kelvo::shell {

namespace json = core::json;

// The records that the application API fills are declared there, once.
using KontaktDto = app::KontaktDto;
using AbwesenheitDto = app::AbwesenheitDto;
using ZubehoerAbgleichDto = app::ZubehoerAbgleichDto;
using SignaturFeldDto = app::SignaturFeldDto;
using Signaturkontakt = app::Signaturkontakt;
using SignaturDto = app::SignaturDto;
using SignaturAngabenDto = app::SignaturAngabenDto;
using SignaturkontaktAbgleichDto = app::SignaturkontaktAbgleichDto;
using TerminDto = app::TerminDto;
using AufgabeDto = app::AufgabeDto;
using NotizDto = app::NotizDto;
using NotizLoeschenDto = app::NotizLoeschenDto;
using NotizordnerUmbenennungDto = app::NotizordnerUmbenennungDto;
using SignaturkontaktUebernahmeDto = app::SignaturkontaktUebernahmeDto;

}  // namespace kelvo::shell
